// SPDX-License-Identifier: MIT
#include "loader_check.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pbmtoyz.h"
#include "pbmtoyz_gdk_pixbuf.h"

// Runs the image loader and the library's own decoder over the same bytes and reports the first
// way in which they differ. The callbacks record what the loader announces in one loaded value,
// passed to them as the user pointer. The check then weighs that record and the loader's GError
// against the library's status, message and pixels. The pixbuf kept in the record is a reference
// of its own, so it can still be read after stop_load and must be released at the end.
typedef struct loaded {
    GdkPixbuf* pixbuf;
    int prepared;
    int updated;
} loaded;

// Counts each call but keeps only the first pixbuf, so a second announcement shows up in the count
// without leaking a reference.
static void on_prepared(GdkPixbuf* pixbuf, GdkPixbufAnimation* animation, gpointer user)
{
    loaded* result = user;
    (void)animation;
    ++result->prepared;
    if (result->pixbuf == NULL) {
        result->pixbuf = g_object_ref(pixbuf);
    }
}

static void on_updated(GdkPixbuf* pixbuf, int x, int y, int width, int height, gpointer user)
{
    loaded* result = user;
    (void)pixbuf;
    (void)x;
    (void)y;
    (void)width;
    (void)height;
    ++result->updated;
}

// Leaves the proposed width and height as they are; the size comparison later relies on no scaling
// being asked for.
static void on_size(gint* width, gint* height, gpointer user)
{
    (void)width;
    (void)height;
    (void)user;
}

// CHUNK must be above 0, or the feeding loop would not advance, and a piece must fit a guint. WHY
// is written only when the result is 0.
int yz_loader_check(const unsigned char* bytes, size_t size, size_t chunk, char* why, size_t why_size)
{
    GdkPixbufModule module;
    memset(&module, 0, sizeof module);
    pbmtoyz_gdk_pixbuf_fill_vtable(&module);
    loaded result = {NULL, 0, 0};
    GError* error = NULL;
    gboolean ok = FALSE;
    gpointer context = module.begin_load(on_size, on_prepared, on_updated, &result, &error);
    if (context != NULL) {
        ok = TRUE;
        for (size_t at = 0; ok && at < size; at += chunk) {
            // With 10 bytes and a CHUNK of 4 the pieces are 4, 4 and 2. Empty input skips the loop
            // and goes straight to stop_load.
            size_t piece = size - at < chunk ? size - at : chunk;
            ok = module.load_increment(context, bytes + at, (guint)piece, &error);
        }
        // GdkPixbufLoader stops the load after a failed piece too, to free it.
        GError* stop_error = NULL;
        // A GError that is already set must not be set again, so after a failed piece stop_load
        // gets a separate one and the first message survives for the comparison.
        gboolean stopped = module.stop_load(context, ok ? &error : &stop_error);
        g_clear_error(&stop_error);
        ok = ok && stopped;
    }

    pbmtoyz_dimensions dimensions = {0, 0};
    char message[256];
    int status = pbmtoyz_yz_dimensions(size > 0 ? bytes : NULL, size, &dimensions);
    // One byte a pixel: 10 x 3 needs 30 bytes. A bad header gives 0 and null pixels, and the
    // decode below then supplies the failure message.
    size_t capacity = status == PBMTOYZ_OK
                          ? pbmtoyz_row_size(dimensions.width, PBMTOYZ_ROW_BYTES) * (size_t)dimensions.height
                          : 0;
    unsigned char* pixels = capacity > 0 ? malloc(capacity) : NULL;
    status = pbmtoyz_decode_with_message(size > 0 ? bytes : NULL, size, PBMTOYZ_MAX_DIMENSION, PBMTOYZ_MAX_DIMENSION,
                                         &dimensions, pixels, capacity, PBMTOYZ_ROW_BYTES, message, sizeof message);
    // The library accepts a width or height of 0, but the loader is expected to refuse it with
    // this text.
    const char* want_error = status != PBMTOYZ_OK                               ? message
                             : dimensions.width == 0 || dimensions.height == 0 ? "the image has no pixels"
                                                                               : NULL;
    int agree = 1;
    if (want_error != NULL) {
        if (ok || error == NULL) {
            snprintf(why, why_size, "loaded, where the library says \"%s\"", want_error);
            agree = 0;
        } else if (strcmp(error->message, want_error) != 0 || error->domain != GDK_PIXBUF_ERROR) {
            snprintf(why, why_size, "failed with \"%s\", where the library says \"%s\"", error->message, want_error);
            agree = 0;
        } else if (result.prepared != 0) {
            snprintf(why, why_size, "prepared a pixbuf, then failed with \"%s\"", error->message);
            agree = 0;
        }
    } else if (!ok || result.pixbuf == NULL) {
        snprintf(why, why_size, "failed (%s), where the library decodes %d x %d", error ? error->message : "no error",
                 dimensions.width, dimensions.height);
        agree = 0;
    } else if (result.prepared != 1 || result.updated < 1) {
        snprintf(why, why_size, "prepared %d times, updated %d times", result.prepared, result.updated);
        agree = 0;
    } else if (gdk_pixbuf_get_width(result.pixbuf) != dimensions.width ||
               gdk_pixbuf_get_height(result.pixbuf) != dimensions.height ||
               gdk_pixbuf_get_n_channels(result.pixbuf) != 3 || gdk_pixbuf_get_has_alpha(result.pixbuf)) {
        snprintf(why, why_size, "a pixbuf of %d x %d, %d channels, where the library decodes %d x %d",
                 gdk_pixbuf_get_width(result.pixbuf), gdk_pixbuf_get_height(result.pixbuf),
                 gdk_pixbuf_get_n_channels(result.pixbuf), dimensions.width, dimensions.height);
        agree = 0;
    } else {
        const guchar* rows = gdk_pixbuf_read_pixels(result.pixbuf);
        int stride = gdk_pixbuf_get_rowstride(result.pixbuf);
        for (int y = 0; agree && y < dimensions.height; ++y) {
            for (int x = 0; agree && x < dimensions.width; ++x) {
                // Rows of a pixbuf may be padded, so the stride is used rather than 3 * width.
                // With width 5 and stride 16, pixel (2, 1) is at 16 + 6 = 22, while the library's
                // is at 5 + 2 = 7.
                const guchar* pixel = rows + (size_t)y * (size_t)stride + 3 * (size_t)x;
                guchar want = pixels[(size_t)y * (size_t)dimensions.width + (size_t)x] ? 0 : 255;
                if (pixel[0] != want || pixel[1] != want || pixel[2] != want) {
                    snprintf(why, why_size, "pixel (%d, %d) is %d %d %d, where the library decodes %s", x, y, pixel[0],
                             pixel[1], pixel[2], want == 0 ? "black" : "white");
                    agree = 0;
                }
            }
        }
    }
    free(pixels);
    g_clear_error(&error);
    if (result.pixbuf != NULL) {
        g_object_unref(result.pixbuf);
    }
    return agree;
}
