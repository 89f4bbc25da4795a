// Rules of the Presets page: which bundles the filter lists, the cards'
// accessible names, and where the hover card opens.

export const BUNDLE_FILTERS = [1, 2, 3, 4] as const;
export const INITIAL_FILTER = 2;

export function bundlesForFilter<B extends { trailCount: number }>(
  table: readonly B[],
  filter: number,
): B[] {
  return table.filter((b) => b.trailCount === filter);
}

export function bundleCardName(bundle: { name: string; trailCount: number }): string {
  return `Apply ${bundle.name} bundle with ${bundle.trailCount} trails`;
}

export function randomCardName(filter: number): string {
  return `Generate random ${filter}-trail bundle`;
}

export const HOVER_CARD_WIDTH = 440;
export const HOVER_CARD_HEIGHT = 300;
const OFFSET = 24;
const MARGIN = 4;

// Top-left corner of the hover card for a mouse at (x, y) inside a panel of
// width W and height H: below and right of the mouse, flipped to the other
// side near the right or bottom edge, and kept 4 px inside the panel.
export function hoverCardPosition(
  W: number,
  H: number,
  x: number,
  y: number,
): { left: number; top: number } {
  let left = x + OFFSET;
  if (left + HOVER_CARD_WIDTH > W - MARGIN) left = x - OFFSET - HOVER_CARD_WIDTH;
  let top = y + OFFSET;
  if (top + HOVER_CARD_HEIGHT > H - MARGIN) top = y - OFFSET - HOVER_CARD_HEIGHT;
  left = Math.max(MARGIN, Math.min(left, W - HOVER_CARD_WIDTH - MARGIN));
  top = Math.max(MARGIN, Math.min(top, H - HOVER_CARD_HEIGHT - MARGIN));
  return { left, top };
}
