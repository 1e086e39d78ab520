// picturegen.cpp -- writes the two intro pictures as indexed PNGs
//
// Usage: textzine-picturegen <pictures folder>
//
// Run by hand after changing a picture, then commit the PNGs; the build never runs it. The
// output depends on nothing but this program, so every run writes the same two files.
#include <exception>
#include <iostream>
#include <string>

#include "pictures.h"
#include "png_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: textzine-picturegen <pictures folder>\n";
        return 2;
    }
    const std::string folder = argv[1];
    try {
        picturegen::write_png(folder + "/1.png", picturegen::make_reveal_picture());
        picturegen::write_png(folder + "/2.png", picturegen::make_cover_picture());
    } catch (const std::exception& e) {
        std::cerr << "textzine-picturegen: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
