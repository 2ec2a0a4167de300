// SPDX-License-Identifier: GPL-3.0-or-later
// A small synchronous client of the udisks2 daemon on the system bus (sd-bus).
//
// Each object holds its own bus connection and is used from one thread only;
// every call gives up at the deadline set with setDeadline(). Calls may ask
// polkit for an administrator's password (interactive authorisation on).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

struct sd_bus;

namespace twinsift::platform {

struct BusError {
  std::string name;     // D-Bus error name, e.g. "org.freedesktop.UDisks2.Error.DeviceBusy"
  std::string message;
  int code = 0;         // negative errno of the failure
  bool isSet() const { return code != 0 || !name.empty(); }
};

class UDisks2Client {
 public:
  static constexpr const char* kService = "org.freedesktop.UDisks2";
  static constexpr const char* kBlock = "org.freedesktop.UDisks2.Block";
  static constexpr const char* kFilesystem = "org.freedesktop.UDisks2.Filesystem";
  static constexpr const char* kDrive = "org.freedesktop.UDisks2.Drive";
  static constexpr const char* kLoop = "org.freedesktop.UDisks2.Loop";

  // nullptr when there is no system bus. A non-empty `address` names another
  // bus ("unix:path=..."), for tests.
  static std::unique_ptr<UDisks2Client> connect(BusError& error, const std::string& address = {});
  ~UDisks2Client();
  UDisks2Client(const UDisks2Client&) = delete;
  UDisks2Client& operator=(const UDisks2Client&) = delete;

  void setDeadline(std::chrono::steady_clock::time_point deadline) { m_deadline = deadline; }

  // The block object of a device node ("/dev/sdb1"); empty when udisks2 has
  // none (or is not running: error tells).
  std::string resolveBlockDevice(const std::string& deviceNode, BusError& error);
  // False when the object has no such interface or property.
  bool mountPoints(const std::string& object, std::vector<std::string>& out, BusError& error);
  bool boolProperty(const std::string& object, const char* iface, const char* name, bool& out, BusError& error);
  bool objectProperty(const std::string& object, const char* iface, const char* name, std::string& out,
                      BusError& error);
  bool hasInterface(const std::string& object, const char* iface, const char* anyProperty);
  // Calls a method whose only argument is an empty option dictionary
  // (Filesystem.Unmount, Drive.Eject, Drive.PowerOff, Loop.Delete).
  bool callWithOptions(const std::string& object, const char* iface, const char* method, BusError& error);

  // True for errors that mean "udisks2 cannot help here": no daemon, no bus
  // name, an object or interface it does not have.
  static bool isUnavailable(const BusError& error);

 private:
  explicit UDisks2Client(sd_bus* bus) : m_bus(bus) {}
  bool armTimeout(BusError& error);

  sd_bus* m_bus;
  std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
};

}  // namespace twinsift::platform
