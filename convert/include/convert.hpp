// SPDX-License-Identifier: MIT
// The two conversions, on contexts that the caller makes over its own
// sources and sinks. Each streams the image a row at a time, in memory that
// grows with the width and not with the height, and returns false at the
// first failure, which the context that failed holds. Neither closes the
// input or returns what was read ahead: the caller does, once it is done
// with the input.
#ifndef PBMTOYZ_CONVERT_HPP
#define PBMTOYZ_CONVERT_HPP

#include "byte_io.hpp"
#include "core_status.hpp"
#include "pbm_decoder.hpp"
#include "yz_decoder.hpp"
#include "yz_encoder.hpp"

// PBM to YZ: the header and every row, each handed to ENCODER as soon as it
// is read; the encoder is finished. A failure of neither context (a row that
// cannot be allocated, an image too large for a YZ header) is put in
// *FAILURE; *FAILURE is also filled with whichever context failed.
bool pbm_to_yz(pbm_decoder& decoder, yz_encoder& encoder, core_failure* failure);

// YZ to PBM, raw (P4) with zero pad bits, or plain (P1, lines of at most 70
// characters) when PLAIN.
bool yz_to_pbm(yz_decoder& decoder, byte_sink& sink, bool plain, core_failure* failure);

#endif
