// SPDX-License-Identifier: MIT
// The entry points that gdk-pixbuf looks up in a loader module.
#include <gmodule.h>

#include "pbmtoyz_gdk_pixbuf.h"

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module);
G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info);

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module)
{
    pbmtoyz_gdk_pixbuf_fill_vtable(module);
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info)
{
    pbmtoyz_gdk_pixbuf_fill_info(info);
}
