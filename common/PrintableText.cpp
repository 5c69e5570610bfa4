/*
 * Copies text while replacing control characters, and in byte strings also malformed UTF-8, with
 * visible escapes. The byte version decodes one sequence at a time and copies or escapes it whole;
 * the QString version tests each UTF-16 unit, so surrogate pairs pass through unchanged.
 */
#include "PrintableText.h"

#include <cstdint>

namespace framesmith {

namespace {

// Expects a decoded code point, not a raw byte: 0x9b is a control as U+009B, but ordinary text as
// the second byte of c5 9b (U+015B).
bool isControl(std::uint32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7f && codePoint < 0xa0);
}

// Writes just two hex digits, so value must be below 0x100; 0x1b becomes \x1b.
std::string escaped(std::uint32_t value) {
    switch (value) {
    case '\n':
        return "\\n";
    case '\t':
        return "\\t";
    case '\r':
        return "\\r";
    default:
        break;
    }
    constexpr char digits[] = "0123456789abcdef";
    return {'\\', 'x', digits[(value >> 4) & 0xf], digits[value & 0xf]};
}

// The length of the UTF-8 sequence at the start of text with its code point, or 0 when it is not one.
std::size_t utf8Sequence(std::string_view text, std::uint32_t& codePoint) {
    // Reads the first byte unchecked, so text must not be empty.
    const auto lead = std::uint8_t(text[0]);
    std::size_t length = 0;
    if (lead < 0x80)
        length = 1;
    else if (lead >= 0xc2 && lead < 0xe0)
        length = 2;
    else if (lead >= 0xe0 && lead < 0xf0)
        length = 3;
    else if (lead >= 0xf0 && lead < 0xf5)
        length = 4;
    if (length == 0 || length > text.size())
        return 0;
    // The shift leaves the lead byte's payload bits. For c3 a9 the mask is 0x1f, giving 3, and the
    // loop then makes (3 << 6) | 0x29 = 0xe9.
    codePoint = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = std::uint8_t(text[i]);
        if ((next & 0xc0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3f);
    }
    return length;
}

} // namespace

std::string printable(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    while (!text.empty()) {
        std::uint32_t codePoint = 0;
        const std::size_t length = utf8Sequence(text, codePoint);
        if (length == 0) {
            result += escaped(std::uint8_t(text[0]));
            // Skipping one byte, not a whole supposed sequence, lets decoding resume at the next
            // character: ff 41 becomes \xffA.
            text.remove_prefix(1);
            continue;
        }
        if (isControl(codePoint)) {
            // A control from U+0080 up takes two bytes, so U+009B comes out as \xc2\x9b here but
            // as \x9b from the QString version.
            for (std::size_t i = 0; i < length; ++i)
                result += escaped(std::uint8_t(text[i]));
        } else {
            result.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return result;
}

QString printable(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const QChar character : text) {
        if (isControl(character.unicode()))
            result += QString::fromLatin1(escaped(character.unicode()));
        else
            result += character;
    }
    return result;
}

} // namespace framesmith
