// Linked into every program but the command line, which never parses Markdown: these
// references make the program load cmark-gfm and its extensions, which the parser names only
// weakly (markdown_content.cpp).
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

extern "C" {
[[gnu::used]] const void *const quillora_markdown_library[]
    = {reinterpret_cast<const void *>(&cmark_parser_new),
        reinterpret_cast<const void *>(&cmark_gfm_core_extensions_ensure_registered)};
}
