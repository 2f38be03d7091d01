// One drawing, three file formats: the surface is chosen by the extension,
// written through a stream into a temporary file beside the target, and
// renamed over it only when complete.  Text files take the same path, and an
// SVG can be drawn into memory for a page to hold.
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <strings.h>

#include "interrupt.h"

#include "explore/explore.h"

namespace explore {

namespace {

cairo_status_t write_chunk(void* closure, const unsigned char* data, unsigned int length) {
    auto* file = static_cast<PictureFile*>(closure);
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

cairo_status_t append_chunk(void* closure, const unsigned char* data, unsigned int length) {
    // No exception may cross Cairo's C frames: running out of memory is a status.
    try {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        return CAIRO_STATUS_NO_MEMORY;
    }
    return CAIRO_STATUS_SUCCESS;
}

// Draws onto a surface of the given kind whose bytes go to write(closure, ...).
cairo_status_t render(PictureKind kind, cairo_write_func_t write, void* closure, int width, int height,
                      const std::function<void(cairo_t*)>& draw) {
    cairo_surface_t* surface = nullptr;
    switch (kind) {
        case PictureKind::png: surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height); break;
        case PictureKind::svg: surface = cairo_svg_surface_create_for_stream(write, closure, width, height); break;
        case PictureKind::pdf: surface = cairo_pdf_surface_create_for_stream(write, closure, width, height); break;
    }
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status == CAIRO_STATUS_SUCCESS && kind == PictureKind::png)
        status = cairo_surface_write_to_png_stream(surface, write, closure);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    return status;
}

int status_error(cairo_status_t status) {
    return status == CAIRO_STATUS_SUCCESS ? 0 : (status == CAIRO_STATUS_NO_MEMORY ? ENOMEM : EIO);
}

// Closes the temporary file and renames it over the target when status is 0;
// otherwise, or when that fails, removes it.  Returns the first error.
int finish_file(PictureFile& file, int status) {
    if (::close(file.fd) != 0 && status == 0) status = errno;
    file.fd = -1;
    // mkstemp makes the file private; a new file is as readable as any other.
    if (status == 0) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::chmod(file.temporary.c_str(), 0666 & ~mask) != 0) status = errno;
    }
    if (status == 0 && std::rename(file.temporary.c_str(), file.path.c_str()) != 0) status = errno;
    if (status != 0) ::unlink(file.temporary.c_str());
    interrupt_forget_file();
    return status;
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

int create_picture(const std::string& path, PictureFile& file) {
    assert(file.fd < 0);
    // A directory in the picture's place would fail only at the rename.
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) return EISDIR;
    // Beside the target, so that the rename stays within one file system.
    file = PictureFile{path, path + ".XXXXXX"};
    // No signal between the file's creation and its registration for removal.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous);
    file.fd = ::mkstemp(file.temporary.data());
    const int error = errno;
    if (file.fd >= 0) interrupt_remove_file(file.temporary.c_str());
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return file.fd < 0 ? error : 0;
}

int complete_picture(PictureFile& file, int width, int height, const std::function<void(cairo_t*)>& draw) {
    assert(file.fd >= 0 && width > 0 && height > 0);
    const cairo_status_t status = render(*picture_kind(file.path), write_chunk, &file, width, height, draw);
    return finish_file(file, file.error != 0 ? file.error : status_error(status));
}

int complete_text_file(PictureFile& file, std::string_view text) {
    assert(file.fd >= 0 && text.size() <= UINT_MAX);
    write_chunk(&file, reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned int>(text.size()));
    return finish_file(file, file.error);
}

int svg_text(int width, int height, const std::function<void(cairo_t*)>& draw, std::string& svg) {
    assert(width > 0 && height > 0);
    svg.clear();
    return status_error(render(PictureKind::svg, append_chunk, &svg, width, height, draw));
}

void discard_picture(PictureFile& file) {
    if (file.fd < 0) return;
    ::close(file.fd);
    file.fd = -1;
    ::unlink(file.temporary.c_str());
    interrupt_forget_file();
}

int write_picture(const std::string& path, int width, int height, const std::function<void(cairo_t*)>& draw) {
    PictureFile file;
    const int error = create_picture(path, file);
    return error != 0 ? error : complete_picture(file, width, height, draw);
}

void release_drawing_caches() {
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace explore
