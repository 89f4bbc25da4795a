// Trail strokes of the two previews: the overlay's drawing of each render mode
// with the look of the preview's surface (thinner, fainter, calmer offsets).

import { CARD_LOOK, drawTrailSegments, LIVE_LOOK, type TrailLook } from "../../shared/draw";
import type { TrailConfig } from "../../shared/settings";
import type { TrailPoint } from "../../shared/trail";

export type PreviewKind = "card" | "live";

const LOOKS: Record<PreviewKind, TrailLook> = { card: CARD_LOOK, live: LIVE_LOOK };

// Draws segments s = 1 … n − 1 joining points s − 1 and s, with f = s / n.
// The live strip passes its points oldest first; a card passes its path head
// first, so its fade grows towards the back.
export function drawPreviewSegments(
  kind: PreviewKind,
  ctx: CanvasRenderingContext2D,
  pts: readonly TrailPoint[],
  config: TrailConfig,
  triple: string,
  T: number,
): void {
  drawTrailSegments(ctx, pts, config, LOOKS[kind], triple, 1, T);
}
