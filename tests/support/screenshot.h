// SPDX-License-Identifier: GPL-3.0-or-later
// Screenshots of the window views, as ImageMagick's import writes them
// (binary PPM), read pixel by pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

namespace testing_support {

struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb& o) const { return red == o.red && green == o.green && blue == o.blue; }
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.red << "," << c.green << "," << c.blue << ")";
}

struct Screenshot {
  int width = 0, height = 0;
  std::string pixels;

  // (-1, -1, -1) outside the picture.
  Rgb At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
    size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {static_cast<uint8_t>(pixels[i]), static_cast<uint8_t>(pixels[i + 1]), static_cast<uint8_t>(pixels[i + 2])};
  }
};

// An empty picture when `data` is not an 8-bit binary PPM.
inline Screenshot ParsePpm(const std::string& data) {
  Screenshot image;
  std::istringstream in(data);
  std::string magic;
  int depth = 0;
  in >> magic;
  auto number = [&](int& value) {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    in >> value;
  };
  number(image.width);
  number(image.height);
  number(depth);
  in.get();
  if (magic != "P6" || depth != 255) return {};
  size_t size = static_cast<size_t>(image.width) * image.height * 3;
  image.pixels.resize(size);
  in.read(image.pixels.data(), static_cast<std::streamsize>(size));
  return image;
}

}  // namespace testing_support
