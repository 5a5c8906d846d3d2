#include "targets/ozm_nn_target_maker.h"

#include <new>

#include "targets/ozm_nn_target_avgpool.h"
#include "targets/ozm_nn_target_concat.h"
#include "targets/ozm_nn_target_conv2d.h"
#include "targets/ozm_nn_target_custom.h"
#include "targets/ozm_nn_target_deconv.h"
#include "targets/ozm_nn_target_depthwise_conv.h"
#include "targets/ozm_nn_target_elementwise_mul.h"
#include "targets/ozm_nn_target_elementwise_op.h"
#include "targets/ozm_nn_target_io.h"
#include "targets/ozm_nn_target_pool.h"
#include "targets/ozm_nn_target_prelu.h"
#include "targets/ozm_nn_target_resize_bilinear.h"

namespace {

// The maker of one concrete target class; a row names it once the class
// exists.
template <typename Target>
ozm_nn_target_base* make(npu_perf_model& perf_model, ozm_nn_node_base& node,
                         ozm_nn_compiler_internal& context) {
    return new (std::nothrow) Target(perf_model, node, context);
}

}  // namespace

const ozm_nn_target_maker_row ozm_nn_target_makers[OZM_NN_TARGET_KIND_COUNT] = {
    {OZM_NN_TARGET_IO, "ozm_nn_target_io", &make<ozm_nn_target_io>},
    {OZM_NN_TARGET_CONV2D, "ozm_nn_target_conv2d", &make<ozm_nn_target_conv2d>},
    {OZM_NN_TARGET_DEPTHWISE_CONV, "ozm_nn_target_depthwise_conv", &make<ozm_nn_target_depthwise_conv>},
    {OZM_NN_TARGET_DECONV, "ozm_nn_target_deconv", make<ozm_nn_target_deconv>},
    {OZM_NN_TARGET_CUSTOM, "ozm_nn_target_custom", make<ozm_nn_target_custom>},
    {OZM_NN_TARGET_CONCAT, "ozm_nn_target_concat", &make<ozm_nn_target_concat>},
    {OZM_NN_TARGET_PRELU, "ozm_nn_target_prelu", make<ozm_nn_target_prelu>},
    {OZM_NN_TARGET_AVGPOOL, "ozm_nn_target_avgpool", make<ozm_nn_target_avgpool>},
    {OZM_NN_TARGET_POOL, "ozm_nn_target_pool", make<ozm_nn_target_pool>},
    {OZM_NN_TARGET_ELEMENTWISE_OP, "ozm_nn_target_elementwise_op", make<ozm_nn_target_elementwise_op>},
    {OZM_NN_TARGET_ELEMENTWISE_MUL, "ozm_nn_target_elementwise_mul", make<ozm_nn_target_elementwise_mul>},
    {OZM_NN_TARGET_RESIZE_BILINEAR, "ozm_nn_target_resize_bilinear", make<ozm_nn_target_resize_bilinear>},
};
