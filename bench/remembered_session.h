#pragma once
// Data folders as a previous run leaves them, for the benchmarks that start the client.
#include <QString>

namespace vosk::bench {

// The sign-in a seeded data folder remembers; the benchmarks' provider is started knowing it.
inline constexpr const char* kRememberedToken = "bench-remembered";

// Onboarding done, the terms accepted and a remembered sign-in: the client boots to the home tab.
bool seedRememberedSession(const QString& folder);
// The same for a user who went through the feature tour of the first sign-in: the home tab shows
// without the tour over it.
bool seedReturningSession(const QString& folder);
// Onboarding done and the terms accepted, nobody signed in: the client boots to the sign-in page.
bool seedSignedOut(const QString& folder);

}  // namespace vosk::bench
