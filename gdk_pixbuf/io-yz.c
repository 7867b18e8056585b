// SPDX-License-Identifier: MIT
// The gdk-pixbuf loader of YZ bitmaps, over libpbmtoyz's C interface.
//
// gdk-pixbuf hands the file over in pieces (load_increment). The loader
// keeps them until it has the header, which it checks at once, so that a
// file that is not a YZ bitmap fails on its first piece; then it keeps the
// bytes that the header says the bitmap has, and no more (a reader leaves
// what follows the bitmap alone). At the end (stop_load) the library decodes
// the whole bitmap, one byte per pixel, into an RGB pixbuf, black as 0. Every
// failure is a GError in GDK_PIXBUF_ERROR with the library's message.
#include <stdlib.h>
#include <string.h>

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#include <gmodule.h>

#include "pbmtoyz.h"
#include "pbmtoyz_gdk_pixbuf.h"

enum { yz_header_size = 8 };

typedef struct yz_context {
    GdkPixbufModuleSizeFunc size_func;
    GdkPixbufModulePreparedFunc prepared_func;
    GdkPixbufModuleUpdatedFunc updated_func;
    gpointer user_data;
    GByteArray* bytes;
    size_t wanted; // the whole bitmap's size once the header is read, else 0
} yz_context;

static void fail(GError** error, int code, const char* message)
{
    g_set_error_literal(error, GDK_PIXBUF_ERROR, code, message);
}

static int error_code(int status)
{
    switch (status) {
    case PBMTOYZ_ERROR_MEMORY:
        return GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
    case PBMTOYZ_ERROR_NOT_YZ:
        return GDK_PIXBUF_ERROR_UNKNOWN_TYPE;
    default:
        return GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
    }
}

// Checks the header with the same call and message that decoding gives.
static gboolean read_header(yz_context* context, GError** error)
{
    pbmtoyz_dimensions dimensions;
    char message[256];
    int status = pbmtoyz_yz_dimensions(context->bytes->data, context->bytes->len, &dimensions);
    if (status != PBMTOYZ_OK) {
        // The message comes from the decoder, which says where.
        pbmtoyz_decode_with_message(context->bytes->data, context->bytes->len, PBMTOYZ_MAX_DIMENSION,
                                    PBMTOYZ_MAX_DIMENSION, &dimensions, NULL, 0, PBMTOYZ_ROW_BYTES, message,
                                    sizeof message);
        fail(error, error_code(status), message[0] != '\0' ? message : pbmtoyz_strerror(status));
        return FALSE;
    }
    context->wanted = pbmtoyz_yz_size(&dimensions);
    return TRUE;
}

static gpointer yz_begin_load(GdkPixbufModuleSizeFunc size_func, GdkPixbufModulePreparedFunc prepared_func,
                              GdkPixbufModuleUpdatedFunc updated_func, gpointer user_data, GError** error)
{
    yz_context* context = g_try_new0(yz_context, 1);
    if (context == NULL) {
        fail(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "out of memory");
        return NULL;
    }
    context->size_func = size_func;
    context->prepared_func = prepared_func;
    context->updated_func = updated_func;
    context->user_data = user_data;
    context->bytes = g_byte_array_new();
    return context;
}

static gboolean yz_load_increment(gpointer data, const guchar* buffer, guint size, GError** error)
{
    yz_context* context = data;
    gboolean had_header = context->wanted != 0;
    guint take = size;
    if (had_header) {
        size_t room = context->wanted - context->bytes->len;
        take = size < room ? size : (guint)room;
    } else if (context->bytes->len < yz_header_size) {
        // The header first, then no more than the bitmap holds.
        take = yz_header_size - context->bytes->len;
        take = size < take ? size : take;
    }
    g_byte_array_append(context->bytes, buffer, take);
    if (!had_header && context->bytes->len == yz_header_size) {
        if (!read_header(context, error)) {
            return FALSE;
        }
        if (take < size) {
            return yz_load_increment(context, buffer + take, size - take, error);
        }
    }
    return TRUE;
}

static gboolean decode(yz_context* context, GError** error)
{
    pbmtoyz_dimensions dimensions;
    char message[256];
    int status = pbmtoyz_yz_dimensions(context->bytes->data, context->bytes->len, &dimensions);
    if (status != PBMTOYZ_OK) {
        return read_header(context, error);
    }
    if (dimensions.width == 0 || dimensions.height == 0) {
        fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "the image has no pixels");
        return FALSE;
    }
    int width = dimensions.width;
    int height = dimensions.height;
    if (context->size_func != NULL) {
        context->size_func(&width, &height, context->user_data);
        // A caller that asks only for the size (gdk_pixbuf_get_file_info)
        // says so with a size of 0.
        if (width == 0 || height == 0) {
            return TRUE;
        }
    }
    size_t capacity = pbmtoyz_row_size(dimensions.width, PBMTOYZ_ROW_BYTES) * (size_t)dimensions.height;
    guchar* pixels = g_try_malloc(capacity);
    if (pixels == NULL) {
        fail(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "out of memory");
        return FALSE;
    }
    status = pbmtoyz_decode_with_message(context->bytes->data, context->bytes->len, PBMTOYZ_MAX_DIMENSION,
                                         PBMTOYZ_MAX_DIMENSION, &dimensions, pixels, capacity, PBMTOYZ_ROW_BYTES,
                                         message, sizeof message);
    if (status != PBMTOYZ_OK) {
        fail(error, error_code(status), message[0] != '\0' ? message : pbmtoyz_strerror(status));
        g_free(pixels);
        return FALSE;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, dimensions.width, dimensions.height);
    if (pixbuf == NULL) {
        fail(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "out of memory");
        g_free(pixels);
        return FALSE;
    }
    guchar* rows = gdk_pixbuf_get_pixels(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < dimensions.height; ++y) {
        const guchar* in = pixels + (size_t)y * (size_t)dimensions.width;
        guchar* out = rows + (size_t)y * (size_t)stride;
        for (int x = 0; x < dimensions.width; ++x) {
            guchar value = in[x] ? 0 : 255;
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = value;
        }
    }
    g_free(pixels);
    if (context->prepared_func != NULL) {
        context->prepared_func(pixbuf, NULL, context->user_data);
    }
    if (context->updated_func != NULL) {
        context->updated_func(pixbuf, 0, 0, dimensions.width, dimensions.height, context->user_data);
    }
    g_object_unref(pixbuf);
    return TRUE;
}

static gboolean yz_stop_load(gpointer data, GError** error)
{
    yz_context* context = data;
    gboolean ok = decode(context, error);
    g_byte_array_unref(context->bytes);
    g_free(context);
    return ok;
}

void pbmtoyz_gdk_pixbuf_fill_vtable(GdkPixbufModule* module)
{
    module->begin_load = yz_begin_load;
    module->stop_load = yz_stop_load;
    module->load_increment = yz_load_increment;
}

void pbmtoyz_gdk_pixbuf_fill_info(GdkPixbufFormat* info)
{
    // "yz" at 0 and the depth digit "!" at 6; the four digits between are anything.
    static GdkPixbufModulePattern signature[] = {{"yz    !", "  xxxx ", 100}, {NULL, NULL, 0}};
    static gchar* mime_types[] = {"image/x-yz", NULL};
    static gchar* extensions[] = {"yz", NULL};
    info->name = "yz";
    info->signature = signature;
    info->description = "YZ bitmap";
    info->mime_types = mime_types;
    info->extensions = extensions;
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = "MIT";
}
