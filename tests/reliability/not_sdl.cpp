// not_sdl.cpp -- a shared library that loads but has none of SDL's functions
extern "C" int textzine_not_sdl() {
    return 0;
}
