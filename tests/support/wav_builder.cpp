/*
 * Builds a WAV file in memory from a few settings. from_options turns option text into calls of
 * the setters; bytes encodes the format chunk's body, walks the layout to append the chunks in
 * order, and puts the RIFF header in front once the total size is known. The settings are not
 * checked against each other, so a test can ask for a header that contradicts itself.
 */
#include "tests/support/wav_builder.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "tests/support/file_bytes.h"

namespace {

// Writes the low size bytes, least significant first, and drops higher ones: 8000 (0x1F40) in four
// bytes is 40 1F 00 00.
void put_le(std::vector<unsigned char>& out, unsigned long long value, int size)
{
    for (int i = 0; i < size; ++i) out.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
}

void put_chunk(std::vector<unsigned char>& out, const std::string& id, const std::vector<unsigned char>& body,
               unsigned long long declared)
{
    std::string tag = id;
    // Short ids are filled up with spaces to the four characters RIFF uses.
    tag.resize(4, ' ');
    out.insert(out.end(), tag.begin(), tag.end());
    put_le(out, declared, 4);
    out.insert(out.end(), body.begin(), body.end());
    // Padding follows the bytes really written, not the declared length.
    if (body.size() % 2) out.push_back(0);
}

unsigned long long number(const std::string& option, const std::string& text)
{
    std::size_t used = 0;
    // stoull stops at the first character that is not a digit, so "12x" reads as 12 with used at
    // 2; comparing used with the length catches the rest.
    const unsigned long long value = std::stoull(text, &used);
    if (used != text.size()) throw std::invalid_argument("wav_builder: bad value for " + option + ": " + text);
    return value;
}

}  // namespace

wav_builder wav_builder::from_options(const std::string& options)
{
    wav_builder b;
    std::istringstream in(options);
    // Words are split at white space, so no value, a layout included, can hold a space.
    for (std::string option, value; in >> option;) {
        if (!(in >> value)) throw std::invalid_argument("wav_builder: no value for " + option);
        // The one value that is not a number, so it is handled before number() would reject it.
        if (option == "--layout") {
            b.layout(value);
            continue;
        }
        const unsigned long long n = number(option, value);
        if (option == "--tag") b.tag(static_cast<unsigned>(n));
        else if (option == "--channels") b.channels(static_cast<unsigned>(n));
        else if (option == "--rate") b.rate(static_cast<unsigned>(n));
        else if (option == "--bits") b.bits(static_cast<unsigned>(n));
        else if (option == "--fmt-size") b.fmt_size(static_cast<unsigned>(n));
        else if (option == "--bytes") b.data_bytes(static_cast<std::size_t>(n));
        else if (option == "--declare") b.declare(n);
        else if (option == "--sub-format") b.sub_format(static_cast<unsigned>(n));
        else throw std::invalid_argument("wav_builder: unknown option " + option);
    }
    return b;
}

std::vector<unsigned char> wav_builder::samples(std::size_t count)
{
    std::vector<unsigned char> bytes(count);
    // As 13 is odd, the sequence 5, 18, 31, ... takes all 256 values before it repeats.
    for (std::size_t k = 0; k < count; ++k) bytes[k] = static_cast<unsigned char>((13 * k + 5) % 256);
    return bytes;
}

wav_builder& wav_builder::tag(unsigned value) { tag_ = value; return *this; }
wav_builder& wav_builder::channels(unsigned value) { channels_ = value; return *this; }
wav_builder& wav_builder::rate(unsigned value) { rate_ = value; return *this; }
wav_builder& wav_builder::bits(unsigned value) { bits_ = value; return *this; }
wav_builder& wav_builder::fmt_size(unsigned value) { fmt_size_ = value; return *this; }
wav_builder& wav_builder::data_bytes(std::size_t value) { data_bytes_ = value; return *this; }
wav_builder& wav_builder::layout(const std::string& value) { layout_ = value; return *this; }
wav_builder& wav_builder::sub_format(unsigned value) { sub_format_ = value; return *this; }

wav_builder& wav_builder::declare(unsigned long long value)
{
    // A flag of its own, so that a declared length of 0 still counts as given.
    declared_ = true;
    declare_ = value;
    return *this;
}

std::vector<unsigned char> wav_builder::bytes() const
{
    // Multiplied before dividing, so two channels of 12 bits give 3 bytes. The defaults give 1 *
    // 16 / 8 = 2, and so a byte rate of 16000.
    const unsigned block_align = channels_ * bits_ / 8;
    std::vector<unsigned char> fmt;
    put_le(fmt, tag_, 2);
    put_le(fmt, channels_, 2);
    put_le(fmt, rate_, 4);
    put_le(fmt, static_cast<unsigned long long>(rate_) * block_align, 4);
    put_le(fmt, block_align, 2);
    put_le(fmt, bits_, 2);
    if (fmt_size_ > 16) {
        // The 18 is the 16 fixed bytes and the 2-byte extension size; a format size of 40 leaves
        // 22.
        const unsigned extra = fmt_size_ - 18;
        put_le(fmt, extra, 2);
        fmt.insert(fmt.end(), extra, 0);
        // Valid bits (2), channel mask (4), then the GUID: the format code, then the standard base.
        if (sub_format_ != 0 && extra >= 22) {
            const unsigned char base[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
            // Offset 24: the two code bytes and the 14 of the base end exactly at 40, which is why
            // at least 22 extra bytes are required.
            unsigned char* guid = fmt.data() + 18 + 6;
            guid[0] = static_cast<unsigned char>(sub_format_ & 0xFF);
            guid[1] = static_cast<unsigned char>(sub_format_ >> 8);
            std::copy(base, base + 14, guid + 2);
        }
    }
    const std::vector<unsigned char> data = samples(data_bytes_);

    std::vector<unsigned char> body = {'W', 'A', 'V', 'E'};
    std::istringstream items(layout_);
    for (std::string item; std::getline(items, item, ',');) {
        if (item == "fmt") {
            put_chunk(body, "fmt ", fmt, fmt.size());
        } else if (item == "data") {
            // A declared length changes only this chunk's size field; the same sample bytes are
            // written.
            put_chunk(body, "data", data, declared_ ? declare_ : data.size());
        } else {
            const std::size_t colon = item.find(':');
            // The id must have one to four characters: LIST:10 makes a LIST chunk with ten bytes
            // of 'x'.
            if (colon == std::string::npos || colon == 0 || colon > 4)
                throw std::invalid_argument("wav_builder: bad chunk in layout: " + item);
            const std::size_t size = static_cast<std::size_t>(number("--layout", item.substr(colon + 1)));
            put_chunk(body, item.substr(0, colon), std::vector<unsigned char>(size, 'x'), size);
        }
    }
    std::vector<unsigned char> file = {'R', 'I', 'F', 'F'};
    // Counts everything after this field. The defaults give 4 + 24 + 328 = 356, for a file of 364
    // bytes.
    put_le(file, body.size(), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

void wav_builder::write(const std::string& path) const { write_file_bytes(path, bytes()); }
