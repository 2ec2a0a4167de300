// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the udisks2 daemon on a private bus: one block device with a
// file system (its mount points read live from the mount table) and a Loop
// interface. Each method it serves is appended to LOG, after "ready" once it
// owns its name.
//   fake_udisks ADDRESS DEVNAME MAJ:MIN LOG [busy]
#include <sys/mount.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/MountTable.h"

namespace {

// main() fills these before it registers the vtables, and the handlers only read them. g_object is
// the one block device's object path, built from g_device.
std::string g_device, g_log, g_object;
unsigned g_major = 0, g_minor = 0;
bool g_busy = false;

// Closing the file after each line flushes it, so a reader sees the entry before the handler goes
// on to its reply.
void note(const char* what) {
  if (FILE* f = std::fopen(g_log.c_str(), "a")) {
    std::fprintf(f, "%s\n", what);
    std::fclose(f);
  }
}

// The table is read afresh on each call, so the result follows mounts made or removed while the
// process runs. Entries match by device number rather than name, and a device mounted at two
// places gives two; an unmounted one gives an empty list.
std::vector<std::string> mountPoints() {
  std::vector<twinsift::platform::MountEntry> table;
  twinsift::platform::readMountTable(table);
  std::vector<std::string> out;
  for (const auto& m : table)
    if (m.major == g_major && m.minor == g_minor) out.push_back(m.mountPoint);
  return out;
}

// Picks "path" out of the first dictionary and answers with an array of at most one object path.
// With g_device "loop3", "/dev/loop3" yields g_object, while another path or a missing key yields
// an empty array, not an error.
int resolveDevice(sd_bus_message* m, void*, sd_bus_error*) {
  std::string path;
  sd_bus_message_enter_container(m, 'a', "{sv}");
  // Entering returns 0 at the end of the array and a negative value on failure; both end the loop.
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    sd_bus_message_read(m, "s", &key);
    if (key && std::strcmp(key, "path") == 0) {
      const char* value = nullptr;
      sd_bus_message_read(m, "v", "s", &value);
      path = value ? value : "";
    } else {
      // The value has to be consumed even when it is not wanted, because a container can only be
      // left once it has been read to its end.
      sd_bus_message_skip(m, "v");
    }
    sd_bus_message_exit_container(m);
  }
  sd_bus_message_exit_container(m);
  sd_bus_message* reply = nullptr;
  sd_bus_message_new_method_return(m, &reply);
  sd_bus_message_open_container(reply, 'a', "o");
  if (path == "/dev/" + g_device) sd_bus_message_append(reply, "o", g_object.c_str());
  sd_bus_message_close_container(reply);
  // With a null bus, the reply goes out on the connection the message belongs to. Sending takes
  // its own reference, so ours is released afterwards.
  int r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// The call is logged before anything can fail, so refused attempts show up too. Each successful
// call removes only the first mount point found, so a device mounted twice needs two calls. Flags
// of 0 ask for an ordinary unmount, and its errno is turned into a D-Bus error.
int unmount(sd_bus_message* m, void*, sd_bus_error* error) {
  note("Unmount");
  if (g_busy) return sd_bus_error_set(error, "org.freedesktop.UDisks2.Error.DeviceBusy", "target is busy");
  auto points = mountPoints();
  if (points.empty()) return sd_bus_error_set(error, "org.freedesktop.UDisks2.Error.NotMounted", "not mounted");
  if (::umount2(points.front().c_str(), 0) != 0) return sd_bus_error_set_errno(error, errno);
  return sd_bus_reply_method_return(m, "");
}

// Only records the call and reports success; no loop device is detached.
int loopDelete(sd_bus_message* m, void*, sd_bus_error*) {
  note("Delete");
  return sd_bus_reply_method_return(m, "");
}

int getMountPoints(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  sd_bus_message_open_container(reply, 'a', "ay");
  // Paths travel as byte arrays with their terminating zero, hence the size plus one: "/mnt" is
  // sent as 5 bytes.
  for (const auto& p : mountPoints()) sd_bus_message_append_array(reply, 'y', p.c_str(), p.size() + 1);
  return sd_bus_message_close_container(reply);
}

int getDrive(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  // "/" is how udisks2 says that a block device has no drive object.
  return sd_bus_message_append(reply, "o", "/");
}

int getBackingFile(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  static const char file[] = "/images/disk.img";
  // sizeof counts the terminating zero, so 17 bytes are sent for the 16 characters.
  return sd_bus_message_append_array(reply, 'y', file, sizeof file);
}

// sd-bus keeps pointing at these tables after registration, so they need static lifetime. The
// unprivileged flag lets any caller invoke a method; without it sd-bus checks the caller's
// privileges first.
const sd_bus_vtable kManager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("ResolveDevice", "a{sv}a{sv}", "ao", resolveDevice, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};
const sd_bus_vtable kFilesystem[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("MountPoints", "aay", getMountPoints, 0, 0),
    SD_BUS_METHOD("Unmount", "a{sv}", "", unmount, SD_BUS_VTABLE_UNPRIVILEGED), SD_BUS_VTABLE_END};
const sd_bus_vtable kBlock[] = {SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("Drive", "o", getDrive, 0, 0),
                                SD_BUS_VTABLE_END};
const sd_bus_vtable kLoop[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("BackingFile", "ay", getBackingFile, 0, 0),
    SD_BUS_METHOD("Delete", "a{sv}", "", loopDelete, SD_BUS_VTABLE_UNPRIVILEGED), SD_BUS_VTABLE_END};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  g_device = argv[2];
  // "7:3" sets major 7 and minor 3; a part that does not parse keeps its initial 0.
  std::sscanf(argv[3], "%u:%u", &g_major, &g_minor);
  g_log = argv[4];
  g_busy = argc > 5 && std::strcmp(argv[5], "busy") == 0;
  g_object = "/org/freedesktop/UDisks2/block_devices/" + g_device;

  sd_bus* bus = nullptr;
  // The bus daemon may still be starting.
  for (int attempt = 0;; ++attempt) {
    sd_bus_new(&bus);
    sd_bus_set_address(bus, argv[1]);
    // Makes the connection say Hello to the daemon and receive a unique name, which requesting a
    // well-known name depends on.
    sd_bus_set_bus_client(bus, 1);
    if (sd_bus_start(bus) >= 0) break;
    // Each attempt needs a new bus object; unref returns null, which also clears the pointer. The
    // loop gives up at the 202nd failure, after 201 sleeps of 25 ms, about 5 s.
    bus = sd_bus_unref(bus);
    if (attempt > 200) return 1;
    ::usleep(25000);
  }
  sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/UDisks2/Manager", "org.freedesktop.UDisks2.Manager",
                           kManager, nullptr);
  // Three interfaces share one object path. All are in place before the name is requested, so a
  // client that sees the name finds the objects complete.
  sd_bus_add_object_vtable(bus, nullptr, g_object.c_str(), "org.freedesktop.UDisks2.Filesystem", kFilesystem,
                           nullptr);
  sd_bus_add_object_vtable(bus, nullptr, g_object.c_str(), "org.freedesktop.UDisks2.Block", kBlock, nullptr);
  sd_bus_add_object_vtable(bus, nullptr, g_object.c_str(), "org.freedesktop.UDisks2.Loop", kLoop, nullptr);
  if (sd_bus_request_name(bus, "org.freedesktop.UDisks2", 0) < 0) return 1;
  note("ready");
  for (;;) {
    // A positive result means something was handled and more may be queued, so waiting starts only
    // once processing returns 0.
    int r = sd_bus_process(bus, nullptr);
    if (r < 0) return 0;  // the bus went away
    if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) return 0;
  }
}
