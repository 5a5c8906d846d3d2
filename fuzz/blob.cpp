// Blob verification, lookups and patching over arbitrary bytes: every
// operation must stay inside the blob whatever its tables claim.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/host_aco.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::vector<uint8_t> blob(data, data + size);
  host_aco_verify_header(size >= 12 ? blob.data() : nullptr);
  host_aco_container c{};
  if (host_aco_init_container(&c, blob.data(), static_cast<uint32_t>(blob.size())) != 0) return 0;
  const uint32_t ids[] = {0xFFFFFFFFu, 0xFFFFFFFEu, 0, 1, 2, 3};
  for (uint32_t id : ids) {
    host_aco_patch_by_encoded_id(&c, id, 0x12345678u);
    host_aco_patch_by_encoded_id_v1(&c, id, 1);
    host_aco_patch_by_encoded_id_v2(&c, id, 2);
    host_aco_location* locs = nullptr;
    uint32_t n = 0;
    if (host_aco_get_variable_info_by_encoded_id(&c, id, &locs, &n) == 0) std::free(locs);
    host_aco_get_num_loc_by_enc_id(&c, id, &n);
    // What the network load lists for the driver.
    host_aco_patch_locations(&c, id);
  }
  host_aco_location loc;
  host_aco_get_variable_info(&c, "$_0", &loc);
  host_aco_get_variable_address(&c, "$_1");
  for (uint16_t i = 0; i < 4; ++i) host_aco_patch_by_id(&c, i, 7);
  host_aco_global_patch(&c, 0x1000);
  return 0;
}
