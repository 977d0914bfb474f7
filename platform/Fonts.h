#pragma once

namespace platform {

// The game names its fonts as it was designed with them ("ＭＳ Ｐゴシック",
// "Arial", "Verdana"); on Linux those map to the Debian fonts that look
// closest. Call once after the QApplication exists.
void installFontSubstitutions();

} // namespace platform
