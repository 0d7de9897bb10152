#pragma once
// How long a window test waits for a condition before it fails. Generous: the tests run on a busy
// shared machine, and a passing test never comes near it.
inline constexpr int kWaitMs = 30000;
