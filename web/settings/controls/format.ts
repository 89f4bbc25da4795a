// The number a slider shows beside its bar: two decimals for fine steps,
// otherwise a whole number.
export function formatSliderValue(value: number, step = 1): string {
  if (step < 1) return value.toFixed(2);
  const rounded = Math.round(value);
  return String(rounded === 0 ? 0 : rounded);
}
