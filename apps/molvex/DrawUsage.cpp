// The drawing command's usage line, apart from the command: the help of the other jobs' module
// prints it without linking the off-screen drawing.
#include "DrawCommand.h"

const char kDrawUsage[] =
    "usage: molvex draw FILE [-o PICTURE.png] [--size WxH] [--view iso|top|front|right] "
    "[--edges feature|mesh]\n";
