#ifndef __FIXMENU_H
#define __FIXMENU_H

#define m_MAIN              (short) 0
#define   m_MAIN_NAME       (short) 1  //in
#define   m_MAIN_OK         (short) 2  //b
#define   m_MAIN_SWITCH     (short) 3  //b
#define   m_MAIN_CHOICE     (short) 4  //bl
#define   m_MAIN_ICON       (short) 5  //bi
#define   m_MAIN_LIST       (short) 6  //tl
#define   m_MAIN_PICS       (short) 7  //il
#define   m_MAIN_FLAME      (short) 8  //ani

#define m_SMALL              (short) 1
#define   m_SMALL_YES        (short) 10  //b


#endif
