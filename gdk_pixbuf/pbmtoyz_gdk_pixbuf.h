// SPDX-License-Identifier: MIT
// The loader's two entry points under names of their own, for the tests and
// the fuzz target, which drive the loader in-process; module.c exports them
// as gdk-pixbuf looks for them.
#ifndef PBMTOYZ_GDK_PIXBUF_H
#define PBMTOYZ_GDK_PIXBUF_H

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>

#ifdef __cplusplus
extern "C" {
#endif

void pbmtoyz_gdk_pixbuf_fill_vtable(GdkPixbufModule* module);
void pbmtoyz_gdk_pixbuf_fill_info(GdkPixbufFormat* info);

#ifdef __cplusplus
}
#endif

#endif
