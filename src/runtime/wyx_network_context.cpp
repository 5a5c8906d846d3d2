#include "runtime/wyx_network_context.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/wyx_platform.h"
#include "platform/ykm_npu_uapi.h"
#include "runtime/wyx_controller_state.h"
#include "runtime/wyx_convert_module.h"
#include "runtime/wyx_dsp.h"
#include "runtime/wyx_execute.h"
#include "runtime/wyx_hw_query.h"

// The log's view of a context: its callback and the word the callback is
// given. Null contexts log without a callback.
wyx_log_fn wyx_log_callback(const wyx_network_context* ctx) { return ctx == nullptr ? nullptr : ctx->log_fn; }

uint32_t wyx_log_user_word(const wyx_network_context* ctx) { return ctx == nullptr ? 0 : ctx->user_word; }

remote_mmap64_t remote_mmap64_fn = nullptr;
remote_munmap64_t remote_munmap64_fn = nullptr;
remote_handle_control_t remote_handle_control_fn = nullptr;
remote_session_control_t remote_session_control_fn = nullptr;
wyx_remote_calls g_wyx_remote = {nullptr, nullptr, nullptr, nullptr};

namespace {

std::mutex g_init_mutex;
uint32_t g_refs = 0;
// Whether the process-wide runtime is running. A start that failed leaves
// it false, so the next initialisation tries again instead of reporting
// success over a runtime without threads.
bool g_started = false;
void* g_remote_library = nullptr;

void close_remote_library() {
  if (g_remote_library != nullptr) wyx_platform::dlclose(g_remote_library);
  g_remote_library = nullptr;
  remote_mmap64_fn = nullptr;
  remote_munmap64_fn = nullptr;
  remote_handle_control_fn = nullptr;
  remote_session_control_fn = nullptr;
  g_wyx_remote = wyx_remote_calls{nullptr, nullptr, nullptr, nullptr};
}

template <typename Fn>
Fn lookup(const char* name) {
  return reinterpret_cast<Fn>(wyx_platform::dlsym(g_remote_library, name));
}

uint32_t start_runtime() {
  g_remote_library = wyx_platform::dlopen(GWOBRPC_LIBRARY, RTLD_NOW);
  if (g_remote_library == nullptr) {
    WYX_LOGE(nullptr, "Failed to open libgwobrpc.so");
    WYX_LOGE(nullptr, "%s", wyx_platform::dlerror());
    return 1;
  }
  remote_mmap64_fn = lookup<remote_mmap64_t>("remote_mmap64");
  remote_munmap64_fn = lookup<remote_munmap64_t>("remote_munmap64");
  remote_handle_control_fn = lookup<remote_handle_control_t>("remote_handle_control");
  remote_session_control_fn = lookup<remote_session_control_t>("remote_session_control");
  if (remote_mmap64_fn == nullptr || remote_munmap64_fn == nullptr) {
    WYX_LOGE(nullptr, "Could not open function pointers in libgwobrpc.so");
    close_remote_library();
    return 1;
  }
  g_wyx_remote.open = lookup<remote_handle64_open_t>("remote_handle64_open");
  g_wyx_remote.invoke = lookup<remote_handle64_invoke_t>("remote_handle64_invoke");
  g_wyx_remote.close = lookup<remote_handle64_close_t>("remote_handle64_close");
  g_wyx_remote.control = lookup<remote_handle64_control_t>("remote_handle64_control");
  if (wyx_controller_init_hw_query() != 0) WYX_LOGE(nullptr, "Could not init HW version");
  const uint32_t in_flight = wyx_controller_multiple_in_flight_supported() ? 4 : 1;
  if (wyx_controller_convert_init() != 0) {
    WYX_LOGE(nullptr, "Could not init conversion module");
    close_remote_library();
    return 1;
  }
  if (wyx_controller_execute_init(4, in_flight) != 0) {
    WYX_LOGE(nullptr, "Could not init conversion module");
    wyx_controller_convert_deinit();
    close_remote_library();
    return 1;
  }
  return 0;
}

uint32_t set_network_prop(wyx_network_context* ctx, uint32_t id, uint32_t value) {
  wyx_npu_property prop{};
  prop.prop_id = id;
  prop.num_params = 1;
  prop.network_handle = ctx->network_handle;
  prop.params[0] = value;
  return wyx_platform::ioctl(ctx->npu_fd, YKM_NPU_SET_PROP, &prop) != 0 ? 1 : 0;
}

void stop_runtime(wyx_network_context* ctx) {
  wyx_controller_convert_deinit();
  wyx_controller_execute_deinit(ctx);
  close_remote_library();
}

}  // namespace

extern "C" {

uint32_t wyx_controller_network_init(wyx_network_context** out) {
  if (out == nullptr) return 4;
  *out = nullptr;
  uint32_t result = 0;
  {
    std::lock_guard<std::mutex> lock(g_init_mutex);
    if (!g_started) {
      result = start_runtime();
      g_started = result == 0;
    }
    ++g_refs;
  }
  auto* ctx = static_cast<wyx_network_context*>(std::calloc(1, sizeof(wyx_network_context)));
  if (ctx == nullptr) {
    wyx_controller_network_deinit(nullptr);
    return 2;
  }
  ctx->thread_ids = static_cast<uint32_t*>(std::calloc(WYX_MAX_THREAD_IDS, sizeof(uint32_t)));
  if (ctx->thread_ids == nullptr) {
    std::free(ctx);
    wyx_controller_network_deinit(nullptr);
    return 2;
  }
  ctx->host_mode = 1;
  ctx->npu_fd = wyx_platform::open(YKM_NPU_DEVICE_PATH, O_RDONLY);
  if (ctx->npu_fd < 0) {
    WYX_LOGE(nullptr, "open %s failed", YKM_NPU_DEVICE_PATH);
    result = 1;
  }
  ctx->ion_fd = wyx_platform::open(ION_DEVICE_PATH, O_RDONLY);
  if (ctx->ion_fd < 0) {
    WYX_LOGE(nullptr, "open %s failed", ION_DEVICE_PATH);
    result = 1;
  }
  ctx->dual = g_wyx_hw.dual ? 1 : 0;
  *out = ctx;
  return result;
}

uint32_t wyx_controller_network_deinit(wyx_network_context* ctx) {
  // The handle is closed through the remote-call library, so before the
  // last context closes the library.
  if (ctx != nullptr && ctx->dsp_handle != 0) {
    wyx_dsp_close(ctx->dsp_handle);
    ctx->dsp_handle = 0;
  }
  {
    std::lock_guard<std::mutex> lock(g_init_mutex);
    if (g_refs > 0) {
      if (g_refs == 1 && g_started) {
        stop_runtime(ctx);
        g_started = false;
      }
      --g_refs;
    }
  }
  if (ctx == nullptr) return 0;
  if (ctx->npu_fd >= 0) wyx_platform::close(ctx->npu_fd);
  if (ctx->ion_fd >= 0) wyx_platform::close(ctx->ion_fd);
  std::free(ctx->thread_ids);
  std::free(ctx);
  return 0;
}

void wyx_controller_ensure_thread_init(wyx_network_context* ctx) {
  if (ctx == nullptr) {
    WYX_LOGE(nullptr, "Network CTX is NULL");
    return;
  }
  if (ctx->host_mode) return;
  const uint32_t tid = wyx_current_tid();
  {
    // Callers of one network may arrive on new threads at the same moment;
    // the list is short and touched only in DSP mode, so one lock serves
    // every context.
    static std::mutex thread_list_mutex;
    std::lock_guard<std::mutex> lock(thread_list_mutex);
    for (uint32_t i = 0; i < ctx->thread_id_count; ++i)
      if (ctx->thread_ids[i] == tid) return;
    if (ctx->thread_id_count >= WYX_MAX_THREAD_IDS) {
      WYX_LOGE(ctx, "Reached maximum number of TIDS for this network, wrapping around");
      ctx->thread_ids[0] = tid;
    } else {
      ctx->thread_ids[ctx->thread_id_count++] = tid;
    }
  }
  wyx_dsp_init(ctx->dsp_handle, 0, 0, 0, 0);
}

uint32_t wyx_controller_set_power_param(wyx_network_context* ctx, uint32_t level) {
  if (ctx == nullptr) {
    WYX_LOGE(nullptr, "%s: Invalid network context", __func__);
    return 4;
  }
  if (!ctx->host_mode && !(ctx->dsp_flags & 1u)) {
    static constexpr uint32_t kClockOfLevel[] = {1, 3, 4, 4, 2, 2, 1, 1};
    uint32_t clock = 1;
    if (level < sizeof(kClockOfLevel) / sizeof(kClockOfLevel[0]))
      clock = kClockOfLevel[level];
    else
      WYX_LOGE(ctx, "Requested power level exceeds max range, setting GWOB power level to TURBO PLUS");
    wyx_dsp_set_clock(ctx->dsp_handle, clock);
  }
  return set_network_prop(ctx, WYX_NPU_PROP_POWER, level);
}

uint32_t wyx_controller_set_dcvs_param(wyx_network_context* ctx, uint32_t value) {
  if (ctx == nullptr) {
    WYX_LOGE(nullptr, "%s: Invalid network context", __func__);
    return 4;
  }
  return set_network_prop(ctx, WYX_NPU_PROP_DCVS, value);
}

uint32_t wyx_controller_set_log_callback_fn_ptr(wyx_network_context* ctx, wyx_log_fn fn, uint32_t user_word) {
  if (ctx == nullptr) {
    WYX_LOGE(nullptr, "%s: Invalid network context", __func__);
    return 4;
  }
  ctx->log_fn = fn;
  ctx->user_word = user_word;
  return 0;
}

uint32_t wyx_controller_set_log_level(wyx_network_context* ctx, int32_t level) {
  if (level < 0) {
    WYX_LOGE(ctx, "Invalid log level specified");
    return 4;
  }
  wyx_set_log_level(static_cast<uint32_t>(level));
  return 0;
}

uint32_t wyx_controller_get_network_id(const wyx_network_context* ctx) {
  return ctx == nullptr ? 0 : ctx->network_handle;
}

}  // extern "C"

uint32_t wyx_controller_runtime_references() {
  std::lock_guard<std::mutex> lock(g_init_mutex);
  return g_refs;
}
