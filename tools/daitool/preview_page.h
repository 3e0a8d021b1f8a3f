// The preview page's fixed parts: its style, markup and script. The tool puts
// the animations and frames between them as a JSON block.
#ifndef DAITOOL_PREVIEW_PAGE_H_
#define DAITOOL_PREVIEW_PAGE_H_

namespace daitool {

// Up to and including the opening tag of the JSON data block.
extern const char kPreviewPageHead[];
// From the data block's closing tag to the end of the page.
extern const char kPreviewPageTail[];

}  // namespace daitool

#endif  // DAITOOL_PREVIEW_PAGE_H_
