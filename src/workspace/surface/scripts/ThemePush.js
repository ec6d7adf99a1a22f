// Hands the app's appearance to an open page: the stored theme that the seed and the page read
// at their next load, and the workspace page's root. A change the page makes later is its own.
(() => {
  const allowedOrigins = __ORLITH_ORIGINS__;
  if (window !== window.top || !allowedOrigins.includes(location.origin)) return false;
  const theme = __ORLITH_THEME__;
  try {
    window.localStorage.setItem('orlith:app-theme', theme);
  } catch (error) {}
  const root = document.documentElement;
  if (!root || !/^\/app(?:\/|$)/.test(location.pathname)) return true;
  root.classList.toggle('dark', theme === 'dark');
  root.setAttribute('data-app-theme', theme);
  root.style.colorScheme = theme;
  root.style.backgroundColor = theme === 'dark' ? '#121212' : '#fcfbf8';
  return true;
})();
