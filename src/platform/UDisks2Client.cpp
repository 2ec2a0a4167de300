// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/UDisks2Client.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>

namespace twinsift::platform {
namespace {

// Sends synchronous requests to udisks2 over one private bus connection, which connect() opens and
// the destructor closes. Before a request goes out, armTimeout() turns the time left until
// m_deadline into the sd-bus call time-out, so a series of calls shares one time budget. A failed
// request usually passes through take(), which copies the sd_bus_error into a BusError and frees
// it; failures without a D-Bus error use takeErrno(). Replies are held in a Reply, so strings read
// from them must be copied before the scope ends.
void take(BusError& out, sd_bus_error& e, int r) {
  out.code = r < 0 ? r : -EIO;
  out.name = e.name ? e.name : "";
  out.message = e.message ? e.message : std::strerror(-out.code);
  sd_bus_error_free(&e);
}

// For failures that carry no D-Bus error. The name is cleared because isUnavailable() looks at the
// errno only when the name is empty, and a reused BusError could still hold an old one.
void takeErrno(BusError& out, int r) {
  out.code = r;
  out.name.clear();
  out.message = std::strerror(-r);
}

// Holds a reply until the end of a scope.
struct Reply {
  sd_bus_message* m = nullptr;
  ~Reply() { sd_bus_message_unref(m); }
};

}  // namespace

// Tries the system bus, or the given address step by step; r keeps the first failure of the chain.
// The constructor is private, so a client cannot exist without an open connection.
std::unique_ptr<UDisks2Client> UDisks2Client::connect(BusError& error, const std::string& address) {
  sd_bus* bus = nullptr;
  int r;
  if (address.empty()) {
    r = sd_bus_open_system(&bus);
  } else if ((r = sd_bus_new(&bus)) >= 0) {
    // A connection made by hand must be declared a bus client before it starts, or it would skip
    // the Hello handshake that a message bus demands.
    if ((r = sd_bus_set_address(bus, address.c_str())) >= 0 && (r = sd_bus_set_bus_client(bus, 1)) >= 0)
      r = sd_bus_start(bus);
    // sd_bus_unref() returns null, so the half-built connection is released and bus cannot be used
    // by mistake.
    if (r < 0) bus = sd_bus_unref(bus);
  }
  if (r < 0) {
    takeErrno(error, r);
    return nullptr;
  }
  sd_bus_set_allow_interactive_authorization(bus, 1);
  return std::unique_ptr<UDisks2Client>(new UDisks2Client(bus));
}

UDisks2Client::~UDisks2Client() { sd_bus_flush_close_unref(m_bus); }

// Must run before each request. With a deadline 3 s away the call gets 3,000,000 µs; after a call
// that took 2 s the next gets about 1,000,000.
bool UDisks2Client::armTimeout(BusError& error) {
  auto left = std::chrono::duration_cast<std::chrono::microseconds>(m_deadline - std::chrono::steady_clock::now());
  // Zero must not reach sd-bus, which takes it as "use the default time-out" and would then wait
  // past the deadline.
  if (left.count() <= 0) {
    takeErrno(error, -ETIMEDOUT);
    return false;
  }
  sd_bus_set_method_call_timeout(m_bus, static_cast<uint64_t>(left.count()));
  return true;
}

// Decides by error name first and by errno only for errors without a name. A time-out is in
// neither list, so it counts as a real failure.
bool UDisks2Client::isUnavailable(const BusError& e) {
  static const char* names[] = {
      "org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NameHasNoOwner",
      "org.freedesktop.DBus.Error.UnknownObject",  "org.freedesktop.DBus.Error.UnknownInterface",
      "org.freedesktop.DBus.Error.UnknownMethod",  "org.freedesktop.DBus.Error.InvalidArgs",
      "org.freedesktop.DBus.Error.Spawn.ChildExited", "org.freedesktop.DBus.Error.Spawn.ServiceNotFound"};
  for (const char* n : names)
    if (e.name == n) return true;
  // No bus at all, or the connection broke.
  return e.name.empty() && (e.code == -ENOENT || e.code == -ECONNREFUSED || e.code == -ENOTCONN ||
                            e.code == -ECONNRESET || e.code == -EACCES);
}

std::string UDisks2Client::resolveBlockDevice(const std::string& deviceNode, BusError& error) {
  if (!armTimeout(error)) return {};
  sd_bus_error e = SD_BUS_ERROR_NULL;
  Reply reply;
  // The arguments are two dictionaries: one entry, "path" with a string variant, then an empty set
  // of options.
  int r = sd_bus_call_method(m_bus, kService, "/org/freedesktop/UDisks2/Manager", "org.freedesktop.UDisks2.Manager",
                             "ResolveDevice", &e, &reply.m, "a{sv}a{sv}", 1, "path", "s", deviceNode.c_str(), 0);
  if (r < 0) {
    take(error, e, r);
    return {};
  }
  if (sd_bus_message_enter_container(reply.m, 'a', "o") < 0) return {};
  const char* path = nullptr;
  // Only the first object of the returned array is used. The path points into the reply, so it is
  // copied into the result before Reply releases the message.
  if (sd_bus_message_read(reply.m, "o", &path) > 0 && path) return path;
  return {};
}

bool UDisks2Client::mountPoints(const std::string& object, std::vector<std::string>& out, BusError& error) {
  if (!armTimeout(error)) return false;
  sd_bus_error e = SD_BUS_ERROR_NULL;
  Reply reply;
  int r = sd_bus_get_property(m_bus, kService, object.c_str(), kFilesystem, "MountPoints", &e, &reply.m, "aay");
  if (r < 0) {
    take(error, e, r);
    return false;
  }
  // Cleared only after the request succeeded, so a failed one leaves the caller's list as it was.
  out.clear();
  if (sd_bus_message_enter_container(reply.m, 'a', "ay") < 0) return false;
  for (;;) {
    const void* data = nullptr;
    size_t size = 0;
    // Each inner array is one path as raw bytes with a length: the 7 bytes of "/mnt/a" plus NUL
    // become a string of 6. Zero marks the end of the outer array.
    r = sd_bus_message_read_array(reply.m, 'y', &data, &size);
    if (r <= 0) break;
    std::string p(static_cast<const char*>(data), size);
    while (!p.empty() && p.back() == '\0') p.pop_back();  // byte strings end in NUL
    out.push_back(std::move(p));
  }
  return true;
}

bool UDisks2Client::boolProperty(const std::string& object, const char* iface, const char* name, bool& out,
                                 BusError& error) {
  if (!armTimeout(error)) return false;
  sd_bus_error e = SD_BUS_ERROR_NULL;
  // sd-bus stores a D-Bus boolean as an int; passing the address of a bool would let it write past
  // the variable.
  int value = 0;
  int r = sd_bus_get_property_trivial(m_bus, kService, object.c_str(), iface, name, &e, 'b', &value);
  if (r < 0) {
    take(error, e, r);
    return false;
  }
  out = value != 0;
  return true;
}

bool UDisks2Client::objectProperty(const std::string& object, const char* iface, const char* name,
                                   std::string& out, BusError& error) {
  if (!armTimeout(error)) return false;
  sd_bus_error e = SD_BUS_ERROR_NULL;
  Reply reply;
  int r = sd_bus_get_property(m_bus, kService, object.c_str(), iface, name, &e, &reply.m, "o");
  if (r < 0) {
    take(error, e, r);
    return false;
  }
  const char* path = nullptr;
  if (sd_bus_message_read(reply.m, "o", &path) <= 0 || !path) return false;
  out = path;
  return true;
}

// Probes by reading a property, so anyProperty must be one that iface always has. Any failure, a
// passed deadline included, reads as "no".
bool UDisks2Client::hasInterface(const std::string& object, const char* iface, const char* anyProperty) {
  BusError error;
  if (!armTimeout(error)) return false;
  sd_bus_error e = SD_BUS_ERROR_NULL;
  Reply reply;
  int r = sd_bus_call_method(m_bus, kService, object.c_str(), "org.freedesktop.DBus.Properties", "Get", &e,
                             &reply.m, "ss", iface, anyProperty);
  sd_bus_error_free(&e);
  return r >= 0;
}

bool UDisks2Client::callWithOptions(const std::string& object, const char* iface, const char* method,
                                    BusError& error) {
  if (!armTimeout(error)) return false;
  sd_bus_error e = SD_BUS_ERROR_NULL;
  Reply reply;
  // The final 0 is the number of dictionary entries. Time spent waiting for a password counts
  // against the deadline too.
  int r = sd_bus_call_method(m_bus, kService, object.c_str(), iface, method, &e, &reply.m, "a{sv}", 0);
  if (r < 0) {
    take(error, e, r);
    return false;
  }
  return true;
}

}  // namespace twinsift::platform
