/*
 * stb_image_impl.cpp - stb_image compiled into the Windows executable.
 *
 * The Linux build takes stb_image from the system's stb library; Windows has
 * none, so the image decoder (and its zlib decoder, which map files use) is
 * compiled here from the same header.
 */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#pragma GCC diagnostic pop
