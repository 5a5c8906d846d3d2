#ifndef UNSEEKABLE_STREAMBUF_H
#define UNSEEKABLE_STREAMBUF_H

#include <streambuf>
#include <string>

// An input buffer over bytes that cannot seek, like the graph API's view of
// a caller's buffer: readers must not rely on knowing its length.
class unseekable_streambuf : public std::streambuf {
public:
    explicit unseekable_streambuf(const std::string& s) : data_(s) {
        char* p = const_cast<char*>(data_.data());
        setg(p, p, p + data_.size());
    }

private:
    std::string data_;
};

#endif
