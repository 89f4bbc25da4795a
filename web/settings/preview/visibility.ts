// Browser glue for the preview canvases: display frames, and whether a canvas
// is on screen. Previews scrolled out of the section area stop drawing.

import type { FrameScheduler } from "./card";

export const browserFrames: FrameScheduler = {
  request: (callback) => requestAnimationFrame(() => callback()),
  cancel: (handle) => cancelAnimationFrame(handle),
};

export function observeVisibility(
  element: Element,
  onChange: (visible: boolean) => void,
): () => void {
  if (typeof IntersectionObserver === "undefined") {
    onChange(true);
    return () => {};
  }
  const observer = new IntersectionObserver((entries) => {
    const last = entries[entries.length - 1];
    if (last) onChange(last.isIntersecting);
  });
  observer.observe(element);
  return () => observer.disconnect();
}

export function observeWidth(element: Element, onChange: (width: number) => void): () => void {
  onChange(element.getBoundingClientRect().width);
  if (typeof ResizeObserver === "undefined") return () => {};
  const observer = new ResizeObserver((entries) => {
    const last = entries[entries.length - 1];
    if (last) onChange(last.contentRect.width);
  });
  observer.observe(element);
  return () => observer.disconnect();
}
