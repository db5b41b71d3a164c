// Bytes taken through the plug-in to the caller's terminal in-process, on one
// build: as a display file through the output chain (the probe's render job)
// or as the raw text of a node message (the product's job). And the corpus of
// real-world display files that tests read in place (../shared/corpus).
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "host/session/Session.h"

namespace tarn::test {

// What the caller's terminal held after the render of bytes through the chain.
RunResult renderInProcess(const std::string& bytes, Build build);
// What it held after bytes were delivered as node 1's node message (no
// language file: only the message's own text and codes reach the caller).
RunResult nodeMessageInProcess(const std::string& bytes, Build build);

std::filesystem::path corpusDirectory();
// Every display file of the corpus, iniquity/ included, by name (the
// reference pictures left out); empty when there is no corpus.
std::vector<std::filesystem::path> corpusFiles();
std::string fileText(const std::filesystem::path& file);

}  // namespace tarn::test
