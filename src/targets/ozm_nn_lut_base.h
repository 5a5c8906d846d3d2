#ifndef OZM_NN_LUT_BASE_H
#define OZM_NN_LUT_BASE_H

#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_lut.h"
#include "graph/ozm_nn_serializable.h"
#include "targets/ozm_lut_param.h"

// The tuning table. Invariant: the row array holds exactly lut_size() rows
// (null when there are none), also after a failed read, so that whoever
// walks lut()[0 .. lut_size()) stays inside the array.
class OZM_NN_EXPORT ozm_nn_lut_base : public ozm_nn_lut, public ozm_nn_serializable {
public:
    // Statuses of the table's operations.
    static constexpr uint32_t ok = 0;
    static constexpr uint32_t stream_failed = 3;
    static constexpr uint32_t bad_value = 5;

    ozm_nn_lut_base() = default;
    ozm_nn_lut_base(const ozm_nn_lut_base&) = delete;
    ozm_nn_lut_base& operator=(const ozm_nn_lut_base&) = delete;
    ~ozm_nn_lut_base() override;

    // Text rows "F1,TICK,F3,F4,{{(npu_op_type)OP,{..},..,QUANT},IMPL,{V0,..,V17}}";
    // of rows with the same layer description the lowest TICK wins.
    uint32_t init(const std::vector<std::string>& rows) override;
    uint32_t serialize(std::ostream& os) override;
    // The current form (with platform word).
    uint32_t deserialize(std::istream& is) override;
    uint32_t rm_ref() override;
    uint32_t set_platform(ozm_nn_platform platform) override;
    uint32_t platform() const override;

    // The form written by a graph file of graph_version.
    uint32_t deserialize(std::istream& is, uint32_t graph_version);
    uint32_t deserialize_v1(std::istream& is);
    uint32_t deserialize_v2(std::istream& is);

    // Out of line, so that they are exported with the class.
    void add_ref();
    uint32_t ref_count() const;
    // The rows, exactly lut_size() of them; null when there are none.
    const ozm_lut_param* lut() const;
    uint32_t lut_size() const;

    // Text helpers of init().
    using best_map = std::map<std::string, std::pair<uint32_t, std::string>>;
    static uint32_t find_best_lut_string(const std::vector<std::string>& rows, best_map& best);
    static uint32_t parse_lut_string(const std::string& line, ozm_lut_param& row);
    static uint32_t parse_tick(const std::string& line, uint32_t& tick);
    static uint32_t parse_config(const std::string& line, std::string& key, std::string& value);
    // Position of the n-th `ch` (from 1); 0xFFFFFFFF for n 0 or an empty
    // text, the text's length when there are fewer.
    static uint32_t find_nth_of(const std::string& text, uint32_t n, char ch);

private:
    uint32_t read_rows(std::istream& is, uint32_t count);
    void replace_rows(std::vector<ozm_lut_param>& rows);

    ozm_lut_param* rows_ = nullptr;
    uint32_t row_count_ = 0;
    uint32_t ref_count_ = 1;
    uint32_t platform_ = OZM_NN_PLATFORM_HW_V20;
};

#endif
