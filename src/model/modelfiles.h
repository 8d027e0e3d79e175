// Finding the files a model file names: its textures and material libraries. Files made on
// another machine name them with that machine's paths: a Windows path (C:\art\top.tga),
// another letter case (TEST.PNG for test.png), or a folder that is not here. The name as
// written is tried beside the model first, then in any letter case, then the file name alone
// beside the model.
#pragma once

#include <string>

namespace qen {

class Material;

// The path of the file written names, with backslashes made slashes; relative names start
// from modelDir (the model's folder, ending in a slash, or empty). Empty when no file is found.
std::string findModelFile(const std::string& modelDir, const std::string& written);

// Gives material a new texture object for the file written names, found as above. A file that
// is not found is reported, naming the model, and the texture keeps the name as written, where
// it fails when drawn.
void attachTexture(const Material* material, const std::string& modelDir, const std::string& written,
                   const std::string& model);

} // namespace qen
