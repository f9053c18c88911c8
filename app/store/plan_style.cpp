#include "app/store/plan_style.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vosk {
namespace {

struct Pair {
  QRgb first;
  QRgb second;
};

constexpr std::array<Pair, 10> kPack = {{
    {0xFF3B82F6, 0xFF60A5FA},  // blue
    {0xFF8B5CF6, 0xFFA78BFA},  // violet
    {0xFF10B981, 0xFF34D399},  // emerald
    {0xFFF59E0B, 0xFFFBBF24},  // amber
    {0xFFEC4899, 0xFFF472B6},  // pink
    {0xFFEF4444, 0xFFF87171},  // red
    {0xFF06B6D4, 0xFF22D3EE},  // cyan
    {0xFF6366F1, 0xFF818CF8},  // indigo
    {0xFF14B8A6, 0xFF2DD4BF},  // teal
    {0xFFF97316, 0xFFFB923C},  // orange
}};
constexpr std::array<Pair, 3> kPartner = {{
    {0xFFB45309, 0xFFF59E0B},  // bronze to gold
    {0xFF7C3AED, 0xFFC084FC},  // royal violet
    {0xFF0F766E, 0xFF5EEAD4},  // deep teal
}};
// water drop, bolt, flash on, bar chart, auto awesome, local fire department, stars, rocket
// launch, workspace premium, diamond
constexpr std::array<char16_t, 10> kPackIcons = {0xe798, 0xea0b, 0xe3e7, 0xe26b, 0xe65f,
                                                 0xef55, 0xe8d0, 0xeb9b, 0xe7af, 0xead3};
// military tech, emoji events, workspace premium
constexpr std::array<char16_t, 3> kPartnerIcons = {0xea3f, 0xea23, 0xe7af};

std::size_t slot(qint64 id, std::size_t size) {
  // |id| without overflow at the most negative id.
  const quint64 magnitude = id < 0 ? 0 - quint64(id) : quint64(id);
  return std::size_t(magnitude % size);
}

qint64 idOf(double id) { return std::isfinite(id) ? qint64(std::trunc(std::clamp(id, -9.0e18, 9.0e18))) : 0; }

}  // namespace

QPair<QColor, QColor> PlanStyle::gradientFor(qint64 id, bool partner) {
  const Pair p = partner ? kPartner[slot(id, kPartner.size())] : kPack[slot(id, kPack.size())];
  return {QColor::fromRgba(p.first), QColor::fromRgba(p.second)};
}

QString PlanStyle::iconFor(qint64 id, bool partner) {
  const char16_t code = partner ? kPartnerIcons[slot(id, kPartnerIcons.size())] : kPackIcons[slot(id, kPackIcons.size())];
  return QString(QChar(code));
}

QColor PlanStyle::accent(double id, bool partner) const { return gradientFor(idOf(id), partner).first; }
QColor PlanStyle::second(double id, bool partner) const { return gradientFor(idOf(id), partner).second; }
QString PlanStyle::icon(double id, bool partner) const { return iconFor(idOf(id), partner); }

}  // namespace vosk
