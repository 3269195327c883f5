// serve_pages.h - the HTML pages of quillctl serve, rendered on the server
// from the documents of serve_model.h.  Every text taken from the stores
// is escaped; the pages load only the server's own /static/ files (no
// inline script or style, so a strict Content-Security-Policy holds).
#ifndef QUILLCTL_SERVE_PAGES_H
#define QUILLCTL_SERVE_PAGES_H

#include <string>

#include "serve_model.h"

namespace quillctl::serve {

// `text` with &, <, >, " and ' as character references.
std::string html_escape(const std::string &text);

std::string overview_page(const Json &overview);
std::string repository_page(const Json &repository);
// `query` is the page's own query string, for the form and the links.
std::string history_page(const std::string &name, const Json &history, const std::string &point,
                         const std::string &from, const std::string &to);
std::string events_page(const Json &events);
// A page that says what went wrong, e.g. for an unknown repository.
std::string message_page(const std::string &title, const std::string &message);

// The script and the style sheet every page loads.
extern const char *const kScript;
extern const char *const kStyle;

}  // namespace quillctl::serve

#endif  // QUILLCTL_SERVE_PAGES_H
