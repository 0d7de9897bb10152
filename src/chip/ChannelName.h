#pragma once
// The name of a channel of the 15 x 10 matrix as tools and files write it: "t3r4" for Tx 3, Rx 4
// (channel 34 = 10 x Tx + Rx).

#include <string>

std::string ChannelName(int Channel);
