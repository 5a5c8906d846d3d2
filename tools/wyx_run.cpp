// Builds a few quantised tensors and prints their descriptions.
#include <iostream>
#include <memory>

#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor_base.h"
#include "numeric/ozm_nn_helper.h"

int main() {
    ozm_nn_factory& factory = ozm_nn_factory::get();
    const ozm_nn_tensor_layout plain = {OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH, OZM_NN_DIM_HEIGHT,
                                        OZM_NN_DIM_BATCH};
    const ozm_nn_tensor_layout depth32 = {OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH, OZM_NN_DIM_DEPTH,
                                          OZM_NN_DIM_HEIGHT};

    std::unique_ptr<ozm_nn_tensor> input(factory.create_tensor(
        "input", OZM_NN_DATA_UINT8, {1, 4, 4, 8},
        ozm_nn_quant(OZM_NN_QUANT_TF8, 0.0f, 1.0f, false, false)));
    std::unique_ptr<ozm_nn_tensor> weights(factory.create_tensor(
        "weights", OZM_NN_DATA_UINT8, {16, 3, 3, 8},
        ozm_nn_quant(OZM_NN_QUANT_TF8, -1.0f, 1.0f, false, false)));
    std::unique_ptr<ozm_nn_tensor> output(factory.create_tensor(
        "output", OZM_NN_DATA_UINT8, {1, 2, 2, 40},
        ozm_nn_quant(OZM_NN_QUANT_TF8, 0.0f, 6.0f, OZM_NN_DATA_UINT8, false)));
    if (!input || !weights || !output ||
        ozm_nn_helper::alloc_tensor(*input, plain) != 0 ||
        ozm_nn_helper::alloc_tensor(*weights, plain) != 0 ||
        ozm_nn_helper::alloc_tensor(*output, depth32) != 0) {
        std::cerr << "wyx_run: could not build the tensors\n";
        return 1;
    }

    for (ozm_nn_tensor* t : {input.get(), weights.get(), output.get()}) {
        std::cout << t->name() << ":";
        static_cast<ozm_nn_tensor_base*>(t)->dump_meta_info(std::cout);
        std::cout << "\n";
    }

    // The weights as 16-bit values, as the compiler's precision conversion
    // makes them.
    auto* w = static_cast<ozm_nn_tensor_base*>(weights.get());
    if (w->convert(true, OZM_NN_CONVERT_W8A8_TO_W16A16) != 0) {
        std::cerr << "wyx_run: weight conversion failed\n";
        return 1;
    }
    std::cout << "weights, 16-bit:";
    w->dump_meta_info(std::cout);
    std::cout << "\n";
    return 0;
}
