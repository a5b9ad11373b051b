/*
 * Provides the POSIX side of text output and host identification: conversion from UTF-8 to
 * Latin-1, line ends, console lines and the kernel's release and machine names.
 */
#include "plateforme.h"

#include <cstdio>
#include <sys/utsname.h>

namespace plateforme {

std::string versEncodageSysteme(const std::string& utf8)
{
    std::string latin1;
    latin1.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            latin1 += static_cast<char>(c);
            ++i;
            continue;
        }
        // Longueur de la séquence d'après son premier octet ; une séquence abîmée compte un octet.
        const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // Checks that the sequence fits in the string and that each following byte has the form
        // 10xxxxxx. Otherwise one byte becomes '?' and decoding resumes at the next.
        bool complete = n > 1 && i + n <= utf8.size();
        for (std::size_t k = 1; complete && k < n; ++k)
            complete = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
        if (complete && n == 2) {
            // Bytes C3 A9 give 0xE9, one Latin-1 character. A two-byte code point above 0xFF, or a
            // valid longer sequence, becomes a single '?'.
            const unsigned point = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            latin1 += point <= 0xFF ? static_cast<char>(point) : '?';
        } else {
            latin1 += '?';
        }
        i += complete ? n : 1;
    }
    return latin1;
}

const char* finDeLigne()
{
    return "\n";
}

void ecritLigneConsole(bool erreur, const std::string& utf8)
{
    std::FILE* flux = erreur ? stderr : stdout;
    std::fwrite(utf8.data(), 1, utf8.size(), flux);
    std::fputc('\n', flux);
}

bool registreEstUnMagasin()
{
    return true;
}

NoyauHote noyauHote()
{
    NoyauHote n;
    struct utsname u {};
    if (uname(&u) == 0) {
        n.version = u.release;
        n.machine = u.machine;
    }
    return n;
}

} // namespace plateforme
