// One drawing, three file formats: the surface is chosen by the extension,
// written through a stream into a temporary file beside the target, and
// renamed over it only when complete.
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "explore/explore.h"

namespace explore {

namespace {

struct TemporaryFile {
    std::string path;
    int fd = -1;
    int error = 0;  // the first failed write's errno
};

cairo_status_t write_chunk(void* closure, const unsigned char* data, unsigned int length) {
    auto* file = static_cast<TemporaryFile*>(closure);
    while (length > 0) {
        const ssize_t written = ::write(file->fd, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            file->error = errno;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        data += written;
        length -= static_cast<unsigned int>(written);
    }
    return CAIRO_STATUS_SUCCESS;
}

// Draws onto a surface of the given kind whose bytes go to file; returns 0
// or an errno value.
int render(PictureKind kind, TemporaryFile& file, int width, int height, const std::function<void(cairo_t*)>& draw) {
    cairo_surface_t* surface = nullptr;
    switch (kind) {
        case PictureKind::png: surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height); break;
        case PictureKind::svg: surface = cairo_svg_surface_create_for_stream(write_chunk, &file, width, height); break;
        case PictureKind::pdf: surface = cairo_pdf_surface_create_for_stream(write_chunk, &file, width, height); break;
    }
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status == CAIRO_STATUS_SUCCESS && kind == PictureKind::png)
        status = cairo_surface_write_to_png_stream(surface, write_chunk, &file);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (file.error != 0) return file.error;
    return status == CAIRO_STATUS_SUCCESS ? 0 : (status == CAIRO_STATUS_NO_MEMORY ? ENOMEM : EIO);
}

}  // namespace

std::optional<PictureKind> picture_kind(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
    const std::string extension(path.substr(dot + 1));
    if (strcasecmp(extension.c_str(), "png") == 0) return PictureKind::png;
    if (strcasecmp(extension.c_str(), "svg") == 0) return PictureKind::svg;
    if (strcasecmp(extension.c_str(), "pdf") == 0) return PictureKind::pdf;
    return std::nullopt;
}

int write_picture(const std::string& path, int width, int height, const std::function<void(cairo_t*)>& draw) {
    const std::optional<PictureKind> kind = picture_kind(path);
    assert(kind && width > 0 && height > 0);
    // Beside the target, so that the rename stays within one file system.
    TemporaryFile file{path + ".XXXXXX"};
    file.fd = ::mkstemp(file.path.data());
    if (file.fd < 0) return errno;
    int status = render(*kind, file, width, height, draw);
    if (::close(file.fd) != 0 && status == 0) status = errno;
    // mkstemp makes the file private; a picture is as readable as any new file.
    if (status == 0) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::chmod(file.path.c_str(), 0666 & ~mask) != 0) status = errno;
    }
    if (status == 0 && std::rename(file.path.c_str(), path.c_str()) != 0) status = errno;
    if (status != 0) ::unlink(file.path.c_str());
    return status;
}

void release_drawing_caches() {
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace explore
