// What the desktop host and its web-process extension (page_extension.cpp)
// both name: where the extension lies beside the program, the message that
// carries a command's answer to the page, and the function through which the
// bridge script takes it.
#pragma once

namespace clarimo {

// The folder beside the program that WebKit loads web-process extensions
// from, and the one library in it. Only the program's own folder is looked
// at: never the current folder, and never one that a variable names.
inline constexpr const char* kPageExtensionFolder = "page-extension";
inline constexpr const char* kPageExtensionLibrary = "libclarimo-page-extension.so";

// The host's message to the page with a command's answer: parameters (st),
// the bridge's token and the answer's number, and one file descriptor with
// the answer's JSON bytes, from its start to its end. The extension replies
// with an empty message of the same name once it holds the bytes; a message
// without a reply means that it did not take them.
inline constexpr const char* kAnswerMessage = "clarimo-answer";

// The global function that the extension gives every frame's script world
// and that the bridge script takes away before the page's own scripts run:
// take(token, number) returns the answer's JSON text, as a string or as its
// UTF-8 bytes in a new Uint8Array, and forgets it; without the token that
// came with the answer, it throws.
inline constexpr const char* kTakeAnswerGlobal = "__clarimoTakeAnswer";

}  // namespace clarimo
