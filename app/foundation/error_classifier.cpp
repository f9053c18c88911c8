/*
 * Turns an exception into an ErrorClass by asking the registered classifiers in order of
 * registration; the first answer wins. If none answers, the exception is rethrown here and sorted
 * by its standard type.
 */
#include "app/foundation/error_classifier.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace vosk {
namespace {
std::vector<ErrorClassifier::Fn>& classifiers() {
  static std::vector<ErrorClassifier::Fn> list;
  return list;
}
}  // namespace

void ErrorClassifier::add(Fn classifier) {
  if (classifier) classifiers().push_back(std::move(classifier));
}

void ErrorClassifier::clear() { classifiers().clear(); }

ErrorClass ErrorClassifier::classify(const std::exception_ptr& error) {
  if (!error) return {};
  for (const auto& fn : classifiers()) {
    try {
      if (auto c = fn(error)) return *c;
    } catch (...) {
      // A classifier that fails says nothing about the error.
    }
  }
  // filesystem_error derives from system_error, so its handler has to come first or file failures
  // would be classed as osError. A thrown value outside std::exception ends as the default class.
  try {
    std::rethrow_exception(error);
  } catch (const std::filesystem::filesystem_error& e) {
    return {ErrorClass::Kind::fileSystem, e.code().value(), QString::fromUtf8(e.what()), std::nullopt};
  } catch (const std::system_error& e) {
    return {ErrorClass::Kind::osError, e.code().value(), QString::fromUtf8(e.what()), std::nullopt};
  } catch (const std::exception& e) {
    return {ErrorClass::Kind::other, std::nullopt, QString::fromUtf8(e.what()), std::nullopt};
  } catch (...) {
  }
  return {};
}

}  // namespace vosk
