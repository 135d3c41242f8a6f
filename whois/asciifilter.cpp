#include "asciifilter.h"

#include "utf8.h"

#include <string_view>

std::string asciiFiltered(std::string bytes)
{
    // The output is never longer than the input, so it is written over it.
    std::size_t out = 0;
    for (std::size_t in = 0; in < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[in]);
        if (c < 0x80) {
            bytes[out++] = static_cast<char>(c);
            ++in;
            continue;
        }
        const std::size_t length = utf8SequenceLength(std::string_view(bytes).substr(in));
        bytes[out++] = '?';
        in += length ? length : 1;
    }
    bytes.resize(out);
    return bytes;
}
