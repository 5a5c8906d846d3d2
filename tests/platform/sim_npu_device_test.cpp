/*
 * Drives the simulated NPU through the platform layer's open, ioctl and mmap calls and checks what
 * it accepts, refuses and counts. The usual path is to allocate a buffer, map it for a device
 * address, load a network there, execute it, then unload, unmap and close. The tests follow that
 * path or break its order on purpose, and then look at the rejection count and the last reason the
 * device recorded. All of them share one device instance, so its counts mean something only after
 * a reset. The last two tests need no open device: one covers the choice of hardware version, the
 * other the remote-call library.
 */
#include "platform/sim_npu_device.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <string>

#include "platform/gwobrpc_api.h"
#include "platform/wyx_platform.h"
#include "platform/ykm_npu_uapi.h"

namespace {

// Holds the two device descriptors and the helpers that issue well-formed requests, so that a test
// spells out only the request it wants refused.
class SimNpuDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The instance outlives each test, and the tests compare its counts with absolute numbers, so
    // the reset has to come before any request.
    sim().reset();
    npu_ = wyx_platform::open(YKM_NPU_DEVICE_PATH, O_RDONLY);
    ion_ = wyx_platform::open(ION_DEVICE_PATH, O_RDONLY);
    // A failed assertion here keeps the test body from running, but TearDown still runs and is
    // then given the -1.
    ASSERT_GE(npu_, 0);
    ASSERT_GE(ion_, 0);
  }
  void TearDown() override {
    wyx_platform::close(npu_);
    wyx_platform::close(ion_);
  }
  static sim_npu_device& sim() { return sim_npu_device::instance(); }

  // The length has to be whole pages, as the device refuses others. The caller owns the returned
  // descriptor and closes it. A refusal is reported as a test failure but does not end the test.
  int alloc(uint64_t len) {
    ion_allocation_data a{len, ION_HEAP_MASK_SYSTEM, 0, 0, 0};
    EXPECT_EQ(wyx_platform::ioctl(ion_, ION_IOC_ALLOC, &a), 0);
    return static_cast<int>(a.fd);
  }

  // Loads a network of one 4096-byte blob mapped at `addr`: its handle, or
  // 0 when the device refused it.
  uint32_t load(int blob, uint64_t addr) {
    // The header is written through the device's view of memory, so the blob has to be mapped at
    // this address before the call. Without a mapping there, no load request is issued.
    uint8_t* header = sim().memory_at(static_cast<uint32_t>(addr), 64);
    if (header == nullptr) return 0;
    // The size stored in the header is the same 64 that the record gives as header_size.
    const uint32_t size = 64, version = 0x00020001;
    std::memcpy(header, "StAr", 4);
    std::memcpy(header + 4, &size, 4);
    std::memcpy(header + 8, &version, 4);
    ykm_npu_load_network_v2 rec{};
    rec.blob_npu_addr = addr;
    rec.blob_fd = static_cast<uint32_t>(blob);
    rec.blob_size = 4096;
    rec.header_size = 64;
    return wyx_platform::ioctl(npu_, YKM_NPU_LOAD_NETWORK_V2, &rec) == 0 ? rec.network_handle : 0;
  }
  // Passes one buffer entry and returns the bare ioctl result, so that a test can expect a refusal
  // as well as a success. The entry is a local whose address travels as an integer; it lives until
  // the ioctl returns.
  int execute(uint32_t network, uint64_t buffer_addr) {
    ykm_npu_buffer_entry entry{buffer_addr, 1, 0};
    ykm_npu_exec_network_v2 exec{};
    exec.buffer_entries = reinterpret_cast<uintptr_t>(&entry);
    exec.network_handle = network;
    exec.num_buffer_entries = 1;
    return wyx_platform::ioctl(npu_, YKM_NPU_EXEC_NETWORK_V2, &exec);
  }
  // Undoes load and map in reverse order: the network goes first, then the mapping its blob was
  // loaded from. The descriptor has to be still open, since an unmap with a closed one is refused.
  void unload(uint32_t network, int blob, uint64_t addr) {
    ykm_npu_unload_network unload{network};
    EXPECT_EQ(wyx_platform::ioctl(npu_, YKM_NPU_UNLOAD_NETWORK, &unload), 0);
    ykm_npu_unmap_buf ub{blob, 0, addr};
    EXPECT_EQ(wyx_platform::ioctl(npu_, YKM_NPU_UNMAP_BUF, &ub), 0);
  }

  int npu_ = -1, ion_ = -1;
};

// Each case issues one bad request, which has to return -1 and raise the rejection count by
// exactly one.
TEST_F(SimNpuDeviceTest, MalformedRecordsAreRefused) {
  const int buf = alloc(8192);
  struct Case {
    const char* name;
    int fd;
    unsigned long request;
    // A std::function rather than a plain function pointer, because some cases capture the buffer
    // or the fixture.
    std::function<int(int, unsigned long)> issue;
  };
  const Case cases[] = {
      {"ION heap mask", ion_, ION_IOC_ALLOC,
       [](int fd, unsigned long r) {
         ion_allocation_data a{4096, 1, 0, 0, 0};
         return wyx_platform::ioctl(fd, r, &a);
       }},
      {"ION length not whole pages", ion_, ION_IOC_ALLOC,
       [](int fd, unsigned long r) {
         ion_allocation_data a{100, ION_HEAP_MASK_SYSTEM, 0, 0, 0};
         return wyx_platform::ioctl(fd, r, &a);
       }},
      {"map of a descriptor that is no dma-buf", npu_, YKM_NPU_MAP_BUF,
       [this](int fd, unsigned long r) {
         // The descriptor is open and the size is valid; it just names the ION device instead of a
         // buffer.
         ykm_npu_map_buf m{ion_, 4096, 0};
         return wyx_platform::ioctl(fd, r, &m);
       }},
      {"map larger than the buffer", npu_, YKM_NPU_MAP_BUF,
       [buf](int fd, unsigned long r) {
         // The buffer holds two pages and three are asked for, a whole number of pages, so the
         // size is refused for exceeding the buffer and not for its rounding.
         ykm_npu_map_buf m{buf, 3 * 4096, 0};
         return wyx_platform::ioctl(fd, r, &m);
       }},
      {"map size not rounded", npu_, YKM_NPU_MAP_BUF,
       [buf](int fd, unsigned long r) {
         // 100 bytes would fit in the buffer, so here the rounding is what is refused.
         ykm_npu_map_buf m{buf, 100, 0};
         return wyx_platform::ioctl(fd, r, &m);
       }},
      {"unmap of an unknown address", npu_, YKM_NPU_UNMAP_BUF,
       [buf](int fd, unsigned long r) {
         ykm_npu_unmap_buf u{buf, 0, 0x1234};
         return wyx_platform::ioctl(fd, r, &u);
       }},
      {"property parameter count", npu_, YKM_NPU_GET_PROP,
       [](int fd, unsigned long r) {
         wyx_npu_property p{WYX_NPU_PROP_HW_VERSION, 2, 0, {}};
         return wyx_platform::ioctl(fd, r, &p);
       }},
      {"unknown property", npu_, YKM_NPU_GET_PROP,
       [](int fd, unsigned long r) {
         wyx_npu_property p{0x777, 1, 0, {}};
         return wyx_platform::ioctl(fd, r, &p);
       }},
      {"set property of an unknown network", npu_, YKM_NPU_SET_PROP,
       [](int fd, unsigned long r) {
         wyx_npu_property p{WYX_NPU_PROP_POWER, 1, 99, {}};
         return wyx_platform::ioctl(fd, r, &p);
       }},
      {"sync flags", buf, DMA_BUF_IOCTL_SYNC,
       [](int fd, unsigned long r) {
         uint64_t f = 8 | 1;
         return wyx_platform::ioctl(fd, r, &f);
       }},
      {"request unknown to the device", npu_, 0xc0106eff,
       [](int fd, unsigned long r) {
         uint8_t rec[16] = {};
         return wyx_platform::ioctl(fd, r, rec);
       }},
      {"null record", npu_, YKM_NPU_MAP_BUF, [](int fd, unsigned long r) { return wyx_platform::ioctl(fd, r, nullptr); }},
  };
  uint32_t rejections = 0;
  for (const Case& k : cases) {
    EXPECT_EQ(k.issue(k.fd, k.request), -1) << k.name;
    // The expected count grows with every case, so a request that is refused without being
    // counted, or counted twice, shows up at its own name.
    EXPECT_EQ(sim().rejections(), ++rejections) << k.name;
  }
  wyx_platform::close(buf);
}

TEST_F(SimNpuDeviceTest, MappingsGetUniqueAddressesAndStaleOnesAreRefused) {
  const int a = alloc(4096), b = alloc(4096);
  ykm_npu_map_buf ma{a, 4096, 0}, mb{b, 4096, 0};
  ASSERT_EQ(wyx_platform::ioctl(npu_, YKM_NPU_MAP_BUF, &ma), 0);
  ASSERT_EQ(wyx_platform::ioctl(npu_, YKM_NPU_MAP_BUF, &mb), 0);
  EXPECT_NE(ma.npu_addr, mb.npu_addr);
  EXPECT_NE(ma.npu_addr, 0u);
  // Device and CPU see the same memory.
  auto* cpu = static_cast<uint8_t*>(wyx_platform::mmap(4096, PROT_READ | PROT_WRITE, MAP_SHARED, a));
  cpu[10] = 0x42;
  // The byte written at offset 10 through the CPU mapping is read back at the device address plus
  // 10.
  EXPECT_EQ(sim().memory_at(static_cast<uint32_t>(ma.npu_addr) + 10, 1)[0], 0x42);
  // 4097 bytes run one past the mapping, and the whole range has to be covered for a pointer to be
  // returned.
  EXPECT_EQ(sim().memory_at(static_cast<uint32_t>(ma.npu_addr), 4097), nullptr);
  wyx_platform::munmap(cpu, 4096);
  // The address is right but belongs to the other buffer. The refusal leaves the mapping in place,
  // which the successful unmap after it shows.
  ykm_npu_unmap_buf wrong_fd{b, 0, ma.npu_addr};
  EXPECT_EQ(wyx_platform::ioctl(npu_, YKM_NPU_UNMAP_BUF, &wrong_fd), -1);
  ykm_npu_unmap_buf ua{a, 0, ma.npu_addr};
  EXPECT_EQ(wyx_platform::ioctl(npu_, YKM_NPU_UNMAP_BUF, &ua), 0);
  EXPECT_EQ(wyx_platform::ioctl(npu_, YKM_NPU_UNMAP_BUF, &ua), -1);
  // Unmapping after the descriptor was closed uses a stale descriptor.
  wyx_platform::close(b);
  ykm_npu_unmap_buf ub{b, 0, mb.npu_addr};
  EXPECT_EQ(wyx_platform::ioctl(npu_, YKM_NPU_UNMAP_BUF, &ub), -1);
  EXPECT_EQ(sim().last_rejection(), "unmap with a stale descriptor");
  // Three unmaps were refused: the wrong descriptor, the repeated one and the stale one. The null
  // result of memory_at is not counted.
  EXPECT_EQ(sim().rejections(), 3u);
  wyx_platform::close(a);
}

TEST_F(SimNpuDeviceTest, InjectedFailuresAndCounts) {
  // The 1 is the number of requests let through before the failure: the first read succeeds and
  // the second returns -1.
  sim().fail_request(YKM_NPU_GET_PROP, 1);
  wyx_npu_property p{WYX_NPU_PROP_HW_VERSION, 1, 0, {}};
  EXPECT_EQ(wyx_platform::ioctl(npu_, YKM_NPU_GET_PROP, &p), 0);
  EXPECT_EQ(p.params[0], 0x20010000u);
  EXPECT_EQ(wyx_platform::ioctl(npu_, YKM_NPU_GET_PROP, &p), -1);
  EXPECT_EQ(sim().request_count(YKM_NPU_GET_PROP), 2u);
  // An injected failure counts as a request but not as a rejection, so tests can tell it from a
  // request the device found wrong.
  EXPECT_EQ(sim().rejections(), 0u);
  const int buf = alloc(4096);
  uint64_t start = DMA_BUF_SYNC_RW, end = DMA_BUF_SYNC_RW | DMA_BUF_SYNC_END;
  EXPECT_EQ(wyx_platform::ioctl(buf, DMA_BUF_IOCTL_SYNC, &start), 0);
  EXPECT_EQ(wyx_platform::ioctl(buf, DMA_BUF_IOCTL_SYNC, &end), 0);
  // This second end has no start to match. It still succeeds, and shows only in the counts: one
  // start, two ends, one unbalanced.
  EXPECT_EQ(wyx_platform::ioctl(buf, DMA_BUF_IOCTL_SYNC, &end), 0);
  EXPECT_EQ(sim().sync_starts(), 1u);
  EXPECT_EQ(sim().sync_ends(), 2u);
  EXPECT_EQ(sim().unbalanced_sync_ends(), 1u);
  wyx_platform::close(buf);
}

// A buffer stays mapped while an execution uses it: unmapping it from the
// hook, as a runtime that freed a buffer too early would, is refused.
TEST_F(SimNpuDeviceTest, BuffersInUseByAnExecutionCannotBeUnmapped) {
  const int blob = alloc(4096), data = alloc(4096);
  ykm_npu_map_buf mb{blob, 4096, 0}, md{data, 4096, 0};
  ASSERT_EQ(wyx_platform::ioctl(npu_, YKM_NPU_MAP_BUF, &mb), 0);
  ASSERT_EQ(wyx_platform::ioctl(npu_, YKM_NPU_MAP_BUF, &md), 0);
  const uint32_t network = load(blob, mb.npu_addr);
  ASSERT_NE(network, 0u);
  // Starts at 0, not -1, so that a hook that never ran fails the check below.
  int unmap_during = 0;
  // The hook runs while the execute request is still in progress and issues its unmap from inside
  // it; the result is kept in a local and checked once the execution has returned.
  sim().set_exec_hook([&](const sim_exec_request&) {
    ykm_npu_unmap_buf u{data, 0, md.npu_addr};
    unmap_during = wyx_platform::ioctl(npu_, YKM_NPU_UNMAP_BUF, &u);
    return 0;
  });
  EXPECT_EQ(execute(network, md.npu_addr), 0) << sim().last_rejection();
  EXPECT_EQ(unmap_during, -1);
  EXPECT_EQ(sim().last_rejection(), "unmap of a buffer an execution is using");
  EXPECT_EQ(sim().rejections(), 1u);
  // Once the execution is over the same request succeeds.
  ykm_npu_unmap_buf u{data, 0, md.npu_addr};
  EXPECT_EQ(wyx_platform::ioctl(npu_, YKM_NPU_UNMAP_BUF, &u), 0);
  unload(network, blob, mb.npu_addr);
  wyx_platform::close(blob);
  wyx_platform::close(data);
}

// Freed addresses are reused: a million mappings of 1 MiB and a guard page
// (about 1 TB) pass through an address space of 3.75 GiB.
TEST_F(SimNpuDeviceTest, AMillionMappingsOfOneMebibyteComeAndGo) {
  constexpr uint32_t kMiB = 1u << 20;
  const int buf = alloc(kMiB);
  // Taken before the loop, so the check at the end finds any mapping that was left behind.
  const size_t live = sim().live_mappings();
  uint32_t failed_maps = 0, failed_unmaps = 0;
  // Each mapping takes 1,052,672 bytes with its guard, so without reuse the space would be used up
  // after 3825 of them.
  for (int i = 0; i < 1000000; ++i) {
    ykm_npu_map_buf m{buf, kMiB, 0};
    // Failures are counted rather than asserted, so a fault that repeats gives one message instead
    // of up to a million. A failed map has no address to unmap, hence the continue.
    if (wyx_platform::ioctl(npu_, YKM_NPU_MAP_BUF, &m) != 0) {
      ++failed_maps;
      continue;
    }
    ykm_npu_unmap_buf u{buf, 0, m.npu_addr};
    failed_unmaps += wyx_platform::ioctl(npu_, YKM_NPU_UNMAP_BUF, &u) != 0;
  }
  EXPECT_EQ(failed_maps, 0u);
  EXPECT_EQ(failed_unmaps, 0u);
  EXPECT_EQ(sim().live_mappings(), live);
  EXPECT_EQ(sim().rejections(), 0u) << sim().last_rejection();
  wyx_platform::close(buf);
}

// A freed range waits until 1 GiB of ranges freed after it: the freed
// mapping of 1 MiB and its guard page (1,052,672 bytes) and 1019 more fit
// in 1,073,741,824 bytes, so through all of them an execution or unmap
// that uses the stale address is refused rather than reaching another
// buffer.
TEST_F(SimNpuDeviceTest, AFreedAddressStaysRefusedWhileOtherMappingsComeAndGo) {
  constexpr uint32_t kMiB = 1u << 20;
  const int blob = alloc(4096), stale = alloc(kMiB), other = alloc(kMiB);
  ykm_npu_map_buf mb{blob, 4096, 0}, ms{stale, kMiB, 0};
  ASSERT_EQ(wyx_platform::ioctl(npu_, YKM_NPU_MAP_BUF, &mb), 0);
  const uint32_t network = load(blob, mb.npu_addr);
  ASSERT_NE(network, 0u);
  ASSERT_EQ(wyx_platform::ioctl(npu_, YKM_NPU_MAP_BUF, &ms), 0);
  ykm_npu_unmap_buf us{stale, 0, ms.npu_addr};
  ASSERT_EQ(wyx_platform::ioctl(npu_, YKM_NPU_UNMAP_BUF, &us), 0);
  uint32_t reused = 0;
  // With the stale range these make 1020 ranges, or 1,073,725,440 bytes, which is 16,384 below the
  // limit. One more would pass it and let the stale range go.
  for (int i = 0; i < 1019; ++i) {
    ykm_npu_map_buf mo{other, kMiB, 0};
    ASSERT_EQ(wyx_platform::ioctl(npu_, YKM_NPU_MAP_BUF, &mo), 0);
    // Looks for the stale address both as the start of the new mapping and anywhere inside it.
    // This has to happen before the unmap below, while the new mapping is still live.
    reused += mo.npu_addr == ms.npu_addr || sim().memory_at(static_cast<uint32_t>(ms.npu_addr), 1) != nullptr;
    ykm_npu_unmap_buf uo{other, 0, mo.npu_addr};
    ASSERT_EQ(wyx_platform::ioctl(npu_, YKM_NPU_UNMAP_BUF, &uo), 0);
  }
  EXPECT_EQ(reused, 0u);
  // The hook would report success, so the -1 below comes from the device's own check of the buffer
  // address; the execution count of 0 confirms that.
  sim().set_exec_hook([](const sim_exec_request&) { return 0; });
  EXPECT_EQ(execute(network, ms.npu_addr), -1);
  EXPECT_EQ(sim().last_rejection(), "execute buffer not mapped");
  // The same record succeeded when the range was first freed; now its address is no longer known.
  EXPECT_EQ(wyx_platform::ioctl(npu_, YKM_NPU_UNMAP_BUF, &us), -1);
  EXPECT_EQ(sim().last_rejection(), "unmap of an unknown address");
  EXPECT_EQ(sim().rejections(), 2u);
  EXPECT_EQ(sim().executions(), 0u);
  unload(network, blob, mb.npu_addr);
  for (int fd : {blob, stale, other}) wyx_platform::close(fd);
}

TEST_F(SimNpuDeviceTest, ChipIdFilesExistOnlyWhenConfigured) {
  // After a reset the default configuration has no such file, so both the existence check and the
  // open have to fail.
  EXPECT_FALSE(wyx_platform::file_exists(SOC_ID_PATH));
  EXPECT_LT(wyx_platform::open(SOC_ID_PATH, O_RDONLY), 0);
  sim_npu_config c;
  c.soc_id_present = true;
  c.soc_id = "356";
  sim().configure(c);
  EXPECT_TRUE(wyx_platform::file_exists(SOC_ID_PATH));
  const int fd = wyx_platform::open(SOC_ID_PATH, O_RDONLY);
  char text[8] = {};
  // Four bytes are asked for and three exist. The read adds no terminator; the zeroed array
  // supplies it for the comparison that follows.
  EXPECT_EQ(wyx_platform::read(fd, text, 4), 3);
  EXPECT_STREQ(text, "356");
  wyx_platform::close(fd);
}

// A setting has to match in full: "1.10" and "2.0 " are refused although each begins with an
// accepted name. An unset variable gives the same version as "2.0".
TEST(SimNpuHwVersionTest, TheEnvironmentNamesOneOfTwoVersions) {
  struct hw_case {
    const char* setting;
    bool accepted;
    uint32_t version;
  };
  const hw_case cases[] = {
      {nullptr, true, 0x20010000},
      {"2.0", true, 0x20010000},
      {"1.1", true, 0x10010000},
      {"", false, 0},
      {"2", false, 0},
      {"1.10", false, 0},
      {"2.0 ", false, 0},
      {"3.0", false, 0},
  };
  for (const hw_case& c : cases) {
    SCOPED_TRACE(c.setting == nullptr ? "(unset)" : c.setting);
    uint32_t version = 0;
    std::string refusal;
    EXPECT_EQ(sim_npu_device::hw_version_of(c.setting, version, refusal), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(version, c.version);
      EXPECT_TRUE(refusal.empty());
    } else {
      // The one null setting is an accepted case, so the pointer appended here is not null.
      EXPECT_EQ(refusal, std::string("WYX_SIM_HW=\"") + c.setting +
                             "\" names no hardware the simulated NPU has: use 1.1 or 2.0");
    }
  }
}

// Runs outside the fixture, so it resets the shared device itself, both before and after.
TEST(RemoteLibraryTest, OpensThroughTheRunPathAndMapsBuffersForTheDsp) {
  sim_npu_device::instance().reset();
  void* lib = wyx_platform::dlopen(GWOBRPC_LIBRARY, RTLD_NOW);
  ASSERT_NE(lib, nullptr) << wyx_platform::dlerror();
  auto mmap64 = reinterpret_cast<remote_mmap64_t>(wyx_platform::dlsym(lib, "remote_mmap64"));
  auto munmap64 = reinterpret_cast<remote_munmap64_t>(wyx_platform::dlsym(lib, "remote_munmap64"));
  ASSERT_NE(mmap64, nullptr);
  ASSERT_NE(munmap64, nullptr);
  // These entry points only have to be present; none of them is called here.
  for (const char* name : {"remote_handle_control", "remote_session_control", "remote_handle64_open",
                           "remote_handle64_invoke", "remote_handle64_close", "remote_handle64_control"})
    EXPECT_NE(wyx_platform::dlsym(lib, name), nullptr) << name;
  const int fd = memfd_create("dsp-test", 0);
  ASSERT_EQ(ftruncate(fd, 4096), 0);
  uint64_t addr = 0;
  EXPECT_EQ(mmap64(fd, 0, 0, 4096, &addr), 0);
  EXPECT_NE(addr, 0u);
  // The size has to match the mapping. A refusal leaves it in place, so the next call with 4096
  // succeeds, and repeating that one fails because nothing is mapped there any more.
  EXPECT_NE(munmap64(addr, 8192), 0);  // wrong size
  EXPECT_EQ(munmap64(addr, 4096), 0);
  EXPECT_NE(munmap64(addr, 4096), 0);
  close(fd);
  wyx_platform::dlclose(lib);

  sim_npu_config c;
  c.remote_library_missing = true;
  sim_npu_device::instance().configure(c);
  EXPECT_EQ(wyx_platform::dlopen(GWOBRPC_LIBRARY, RTLD_NOW), nullptr);
  EXPECT_NE(wyx_platform::dlerror(), nullptr);
  // Clears the missing-library setting, which later tests in the same process would otherwise
  // inherit.
  sim_npu_device::instance().reset();
}

}  // namespace
