#include "api/wyx_graph_table.h"

#include <memory>
#include <mutex>
#include <new>

#include "runtime/wyx_log.h"

namespace {

struct graph_id_table_entry {
  uint32_t graph_id;
  wyx_graph_context* ctx;
  uint8_t in_use;
};

struct graph_table {
  std::mutex mutex;  // graph_table_mutex: entries, count and next id only
  std::unique_ptr<graph_id_table_entry[]> entries;
  uint32_t in_use = 0;
  uint32_t next_graph_id = WYX_FIRST_GRAPH_ID;
};

graph_table& table() {
  static graph_table t;
  return t;
}

bool id_in_use(const graph_table& t, uint32_t id) {
  for (uint32_t i = 0; i < WYX_GRAPH_TABLE_SIZE; ++i)
    if (t.entries[i].in_use != 0 && t.entries[i].graph_id == id) return true;
  return false;
}

uint32_t take_next_id(graph_table& t) {
  // At most 99 other graphs are open when a slot is free, so one of the
  // 100 ids is always free.
  for (uint32_t tries = 0; tries < WYX_GRAPH_TABLE_SIZE; ++tries) {
    const uint32_t id = t.next_graph_id;
    t.next_graph_id = id + 1 == WYX_GRAPH_ID_END ? WYX_FIRST_GRAPH_ID : id + 1;
    if (!id_in_use(t, id)) return id;
  }
  return 0;
}

}  // namespace

uint32_t graph_id_table_add_entry(wyx_graph_context* ctx) {
  graph_table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (!t.entries) {
    t.entries.reset(new (std::nothrow) graph_id_table_entry[WYX_GRAPH_TABLE_SIZE]());
    if (!t.entries) {
      WYX_LOGE(nullptr, "Problem: failed to allocate memory for table!");
      return 0;
    }
  }
  for (uint32_t i = 0; i < WYX_GRAPH_TABLE_SIZE; ++i) {
    graph_id_table_entry& e = t.entries[i];
    if (e.in_use != 0) continue;
    const uint32_t id = take_next_id(t);
    if (id == 0) return 0;
    e = graph_id_table_entry{id, ctx, 1};
    ++t.in_use;
    return id;
  }
  return 0;
}

wyx_graph_context* graph_id_table_lookup(uint32_t graph_id) {
  graph_table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (!t.entries) {
    WYX_LOGE(nullptr, "Problem: Graph table not initialized! -- can't return a graph");
    WYX_LOGE(nullptr, "Problem: Graph not found for ID: %d", static_cast<int>(graph_id));
    return nullptr;
  }
  for (uint32_t i = 0; i < WYX_GRAPH_TABLE_SIZE; ++i) {
    const graph_id_table_entry& e = t.entries[i];
    if (e.in_use == 0 || e.graph_id != graph_id) continue;
    if (e.ctx == nullptr) break;
    return e.ctx;
  }
  WYX_LOGE(nullptr, "Problem: Graph not found for ID: %d", static_cast<int>(graph_id));
  return nullptr;
}

int32_t graph_id_table_remove_entry(wyx_graph_context* ctx) {
  graph_table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (!t.entries) {
    WYX_LOGE(nullptr, "Problem: Graph table not initialized, is this a valid graph?");
    return -1;
  }
  for (uint32_t i = 0; i < WYX_GRAPH_TABLE_SIZE; ++i) {
    graph_id_table_entry& e = t.entries[i];
    if (e.in_use == 0 || e.ctx != ctx) continue;
    e.in_use = 0;
    if (--t.in_use == 0) t.entries.reset();
    return 0;
  }
  WYX_LOGE(nullptr, "Problem: Graph not found %pK", static_cast<void*>(ctx));
  return -1;
}
