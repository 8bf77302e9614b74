// The port bus and the software interrupt services.
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/bus.h"
#include "platform/pc.h"

namespace pc {
namespace {

// An ISA port access takes about a microsecond: one PIT clock.
constexpr uint32_t kPortCost = 1;

struct PortHandler {
  bus::PortIn in;
  bus::PortOut out;
  uint32_t cost;
};

std::mutex g_bus_mu;
std::vector<std::shared_ptr<const PortHandler>> g_handlers;   // kept alive for the whole run
std::array<const PortHandler*, 0x10000> g_ports{};

std::array<bus::Service, 256> g_services;
std::map<uint16_t, bus::Service> g_fn_services;   // key: interrupt << 8 | AH
std::array<bus::RealService, 256> g_real_services;

const PortHandler* handler(uint16_t port) {
  std::lock_guard lk(g_bus_mu);
  return g_ports[port];
}

void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Looks up the service for interrupt n, function ah: the function's own first, then the interrupt's.
bus::Service find_service(uint8_t n, uint8_t ah) {
  std::lock_guard lk(g_bus_mu);
  auto it = g_fn_services.find(uint16_t(n << 8 | ah));
  if (it != g_fn_services.end() && it->second) return it->second;
  return g_services[n];
}

constexpr uint16_t kCarryFlag = 0x0001;
constexpr uint16_t kZeroFlag = 0x0040;

}  // namespace

uint8_t inp(uint16_t port) {
  const PortHandler* h = handler(port);
  poll(h ? h->cost : kPortCost);
  return h && h->in ? h->in(port) : 0xFF;
}

void outp(uint16_t port, uint8_t value) {
  const PortHandler* h = handler(port);
  poll(h ? h->cost : kPortCost);
  if (h && h->out) h->out(port, value);
}

uint16_t inpw(uint16_t port) {
  uint8_t lo = inp(port);
  return uint16_t(lo | inp(uint16_t(port + 1)) << 8);
}

void outpw(uint16_t port, uint16_t value) {
  outp(port, uint8_t(value));
  outp(uint16_t(port + 1), uint8_t(value >> 8));
}

void int86(uint8_t n, Regs& r) {
  poll();
  if (bus::Service s = find_service(n, r.ah())) {
    r.cflag = false;   // the service sets the flags it reports
    r.zflag = false;
    s(r);
    return;
  }
  r.cflag = true;   // nobody answers this interrupt
}

void RealModeRegs::to_bytes(uint8_t out[kSize]) const {
  const uint32_t d[8] = {edi, esi, ebp, reserved, ebx, edx, ecx, eax};
  for (int i = 0; i < 8; ++i) put32(out + 4 * i, d[i]);
  const uint16_t w[9] = {flags, es, ds, fs, gs, ip, cs, sp, ss};
  for (int i = 0; i < 9; ++i) put16(out + 32 + 2 * i, w[i]);
}

RealModeRegs RealModeRegs::from_bytes(const uint8_t in[kSize]) {
  RealModeRegs r;
  uint32_t* d[8] = {&r.edi, &r.esi, &r.ebp, &r.reserved, &r.ebx, &r.edx, &r.ecx, &r.eax};
  for (int i = 0; i < 8; ++i) *d[i] = get32(in + 4 * i);
  uint16_t* w[9] = {&r.flags, &r.es, &r.ds, &r.fs, &r.gs, &r.ip, &r.cs, &r.sp, &r.ss};
  for (int i = 0; i < 9; ++i) *w[i] = get16(in + 32 + 2 * i);
  return r;
}

namespace bus {

void map_ports(uint16_t first, uint16_t last, PortIn in, PortOut out, uint32_t cost) {
  auto h = std::make_shared<const PortHandler>(PortHandler{std::move(in), std::move(out), cost ? cost : kPortCost});
  std::lock_guard lk(g_bus_mu);
  g_handlers.push_back(h);
  for (uint32_t p = first; p <= last; ++p) g_ports[p] = h.get();
}

void set_service(uint8_t n, Service s) {
  std::lock_guard lk(g_bus_mu);
  g_services[n] = std::move(s);
}

void set_service_fn(uint8_t n, uint8_t ah, Service s) {
  std::lock_guard lk(g_bus_mu);
  g_fn_services[uint16_t(n << 8 | ah)] = std::move(s);
}

void set_real_service(uint8_t n, RealService s) {
  std::lock_guard lk(g_bus_mu);
  g_real_services[n] = std::move(s);
}

// The real-mode form of interrupt n: its own real-mode service, or else the protected-mode one with the
// registers carried across (segment registers as they are, the carry and zero flags in FLAGS).
bool simulate_real(uint8_t n, RealModeRegs& rm) {
  RealService real;
  {
    std::lock_guard lk(g_bus_mu);
    real = g_real_services[n];
  }
  if (real) {
    poll();
    real(rm);
    return true;
  }
  real_via_protected(n, rm);
  return true;
}

void real_via_protected(uint8_t n, RealModeRegs& rm) {
  Regs r;
  r.eax = rm.eax, r.ebx = rm.ebx, r.ecx = rm.ecx, r.edx = rm.edx;
  r.esi = rm.esi, r.edi = rm.edi, r.ebp = rm.ebp;
  r.ds = rm.ds, r.es = rm.es;
  r.cflag = rm.flags & kCarryFlag;
  r.zflag = rm.flags & kZeroFlag;
  int86(n, r);
  rm.eax = r.eax, rm.ebx = r.ebx, rm.ecx = r.ecx, rm.edx = r.edx;
  rm.esi = r.esi, rm.edi = r.edi, rm.ebp = r.ebp;
  rm.ds = r.ds, rm.es = r.es;
  rm.flags = uint16_t((rm.flags & ~(kCarryFlag | kZeroFlag)) | (r.cflag ? kCarryFlag : 0) | (r.zflag ? kZeroFlag : 0));
}

}  // namespace bus
}  // namespace pc
