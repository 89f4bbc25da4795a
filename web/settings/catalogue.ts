// The settings page's catalogue: presets, palettes, swatches and bundles, and
// the random generators built on them.
export {
  PRESET_ENERGIES,
  presetByKey,
  presetTable,
  type Preset,
  type PresetEnergy,
  type PresetSettings,
} from "./catalogue/presets";
export { paletteColors, paletteTable, swatchColors, type Palette } from "./catalogue/palettes";
export { bundleTable, type Bundle, type BundleEnergy, type BundleTrail } from "./catalogue/bundles";
export {
  RANDOM_NAME_MARK,
  energyAffinity,
  jitterSettings,
  randomBundle,
  randomBundleNames,
  randomPreset,
  rotateHue,
  type RandomSource,
} from "./catalogue/generators";
