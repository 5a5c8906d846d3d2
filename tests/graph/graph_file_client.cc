// A client of the shared library alone: it reads and writes a graph file
// and the serializer's value encodings with the exported graph-model
// classes, whose header-only readers call into the library. It links
// nothing but libwyx_zubrant_runtime, so a symbol those inline bodies need
// and the library does not export fails the link.
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph.h"
#include "graph/ozm_nn_serializer.h"

namespace {

int failures = 0;

void expect(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "graph file client: %s\n", what);
    ++failures;
  }
}

}  // namespace

int main() {
  // The vector and array encodings: u32 count, then the elements.
  std::stringstream values;
  const std::vector<unsigned int> words = {1, 2, 0xFFFFFFFFu};
  const std::vector<float> reals = {0.5f, -2.0f};
  const int ints[3] = {-1, 0, 7};
  expect(ozm_nn_serializer::serialize(values, words) == ozm_nn_serializer::ok, "vector written");
  expect(ozm_nn_serializer::serialize(values, reals) == ozm_nn_serializer::ok, "float vector written");
  expect(ozm_nn_serializer::serialize(values, ints, 3) == ozm_nn_serializer::ok, "array written");
  std::vector<unsigned int> words_back;
  std::vector<float> reals_back;
  int* ints_back = nullptr;
  unsigned int count = 0;
  expect(ozm_nn_serializer::deserialize_pod_vec(values, words_back) == ozm_nn_serializer::ok && words_back == words,
         "vector read back");
  expect(ozm_nn_serializer::deserialize(values, reals_back) == ozm_nn_serializer::ok && reals_back == reals,
         "float vector read back");
  expect(ozm_nn_serializer::deserialize_pod_array(values, ints_back, &count) == ozm_nn_serializer::ok &&
             count == 3 && ints_back != nullptr && ints_back[0] == -1 && ints_back[2] == 7,
         "array read back");
  delete[] ints_back;
  // A count the stream cannot hold is refused before anything is sized by it.
  std::stringstream lying;
  const unsigned int huge = 0x40000000u;
  ozm_nn_serializer::serialize_pod(lying, huge);
  expect(ozm_nn_serializer::deserialize_pod_vec(lying, words_back) == ozm_nn_serializer::stream_failed,
         "hostile count refused");

  // A graph file written and read back through the factory's graphs.
  ozm_nn_factory& factory = ozm_nn_factory::get();
  std::unique_ptr<ozm_nn_graph> graph(factory.create_graph("client"));
  std::unique_ptr<ozm_nn_graph> restored(factory.create_graph("restored"));
  expect(graph != nullptr && restored != nullptr, "graphs created");
  if (graph != nullptr && restored != nullptr) {
    std::stringstream file;
    expect(graph->serialize(file, true) == 0, "graph file written");
    expect(restored->deserialize(file) == 0, "graph file read back");
  }
  return failures == 0 ? 0 : 1;
}
