.pragma library
// The palette colour of a tone name the controllers give ("primary", "accent", "danger",
// "textSecondary").
function color(palette, tone) {
    if (tone === "primary") return palette.primary
    if (tone === "accent") return palette.accent
    if (tone === "danger") return palette.danger
    return palette.textSecondary
}
