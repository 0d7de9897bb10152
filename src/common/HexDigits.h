#pragma once

// The value of one hexadecimal digit (either case); -1 for any other character.
int HexDigitValue(char C);
