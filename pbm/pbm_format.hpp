// SPDX-License-Identifier: MIT
// What the decoder and its plain-row variants share of the PBM format (the
// whole format is described in pbm_decoder.hpp).
#ifndef PBMTOYZ_PBM_FORMAT_HPP
#define PBMTOYZ_PBM_FORMAT_HPP

// PBM white space: space, TAB, LF, CR, VT, FF, whatever the locale.
inline bool pbm_is_white_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

#endif
