// Inside the virtual PC: an MPU-401 compatible MIDI interface in its UART form. Data port at the
// base, status and command port at base + 1. Status bit 6 set: it cannot take a byte; bit 7 clear: a
// byte waits to be read. Reset (FFh) and UART mode (3Fh) are acknowledged with FEh; in UART mode
// every data byte goes out as MIDI and a reset returns to the command mode without acknowledge.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

namespace pc::sound {

class Mpu401 {
 public:
  // irq < 0: the interface raises no interrupt for the bytes it has to read.
  Mpu401(uint16_t base, int irq);
  ~Mpu401();
  Mpu401(const Mpu401&) = delete;
  Mpu401& operator=(const Mpu401&) = delete;

  bool uart() const { return uart_; }
  // Every byte written to the data port, in either mode (a card that reads messages of its own).
  void set_data_hook(std::function<void(uint8_t)> hook) { hook_ = std::move(hook); }

 private:
  uint8_t in(uint16_t port);
  void out(uint16_t port, uint8_t v);
  void answer(uint8_t v);

  uint16_t base_;
  int irq_;
  bool uart_ = false;
  std::deque<uint8_t> in_;   // bytes for the host
  uint8_t last_ = 0xFE;
  std::function<void(uint8_t)> hook_;
};

}  // namespace pc::sound
