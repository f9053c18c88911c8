.pragma library

// The palette colour of a status tone ("warning", "accent", "success", "secondary").
function color(palette, tone) {
    if (tone === "warning") return palette.warning
    if (tone === "accent") return palette.accent
    if (tone === "success") return palette.success
    if (tone === "primary") return palette.primary
    return palette.textSecondary
}
